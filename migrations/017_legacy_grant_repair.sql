-- Legacy grant repair: the aggregate employee and contract codes, the salary code,
-- and the built-in roles' grants of the earlier catalogue.

INSERT OR IGNORE INTO permissions (id, code, description) VALUES
    ('p105-employee-manage', 'employees.manage', 'Manage employee records'),
    ('p105-contract-manage', 'contracts.manage', 'Manage contracts'),
    ('p105-salary-view', 'salary.view', 'View employee financial details');

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name IN ('Administrator', 'RH')
  AND p.code IN ('employees.manage', 'employees.view', 'employees.create', 'employees.edit', 'employees.archive',
                 'contracts.manage', 'contracts.view', 'contracts.create', 'contracts.edit', 'contracts.archive',
                 'departments.view', 'departments.create', 'departments.edit', 'departments.archive',
                 'positions.view', 'positions.create', 'positions.edit', 'positions.archive',
                 'documents.view', 'documents.manage',
                 'attendance.view', 'attendance.record', 'attendance.manage', 'attendance.import',
                 'salary.view');

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name IN ('Manager', 'Comptable', 'Lecture seule')
  AND p.code IN ('employees.view', 'departments.view', 'positions.view', 'contracts.view');

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name IN ('Manager', 'Comptable')
  AND p.code = 'documents.view';

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name = 'Manager'
  AND p.code IN ('attendance.view', 'attendance.record');

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name = 'Comptable'
  AND p.code = 'salary.view';
