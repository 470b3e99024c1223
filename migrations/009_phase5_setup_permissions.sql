-- Grant repair: the leave and absence codes for Administrator and RH.

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name IN ('Administrator', 'RH')
  AND p.code IN ('leave.read', 'leave.create', 'leave.approve', 'leave.manage_types', 'leave.manage_entitlements',
                 'absence.read', 'absence.create', 'absence.justify');
