-- Permission to keep yearly leave entitlements.

INSERT OR IGNORE INTO permissions (id, code, description) VALUES
    ('p5-leave-entitlements', 'leave.manage_entitlements', 'Manage employee leave entitlements');

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name IN ('Administrator', 'RH')
  AND p.code = 'leave.manage_entitlements';
