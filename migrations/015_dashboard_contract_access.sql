-- Grant repair: every built-in role may read contracts.

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name IN ('Administrator', 'RH', 'Comptable', 'Manager', 'Lecture seule')
  AND p.code = 'contracts.view';
