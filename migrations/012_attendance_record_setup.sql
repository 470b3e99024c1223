-- Grant repair: recording punches for Administrator.

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name = 'Administrator'
  AND p.code = 'attendance.record';
