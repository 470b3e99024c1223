-- Bulk import of employees and departments.

INSERT OR IGNORE INTO permissions (id, code, description) VALUES
    ('bulk-employees-import', 'employees.import', 'Import employee records atomically'),
    ('bulk-departments-import', 'departments.import', 'Import department records atomically');

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name = 'Administrator'
  AND p.code IN ('employees.import', 'departments.import');
