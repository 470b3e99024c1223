-- Permission codes of departments, positions, employees, contracts and documents.

INSERT OR IGNORE INTO permissions (id, code, description) VALUES
    ('p3-dept-view', 'departments.view', 'View departments'),
    ('p3-dept-create', 'departments.create', 'Create departments'),
    ('p3-dept-edit', 'departments.edit', 'Edit departments'),
    ('p3-dept-archive', 'departments.archive', 'Archive departments'),
    ('p3-pos-view', 'positions.view', 'View positions'),
    ('p3-pos-create', 'positions.create', 'Create positions'),
    ('p3-pos-edit', 'positions.edit', 'Edit positions'),
    ('p3-pos-archive', 'positions.archive', 'Archive positions'),
    ('p3-emp-view', 'employees.view', 'View employees'),
    ('p3-emp-create', 'employees.create', 'Create employees'),
    ('p3-emp-edit', 'employees.edit', 'Edit employees'),
    ('p3-emp-archive', 'employees.archive', 'Archive employees'),
    ('p3-ctr-view', 'contracts.view', 'View contracts'),
    ('p3-ctr-create', 'contracts.create', 'Create contracts'),
    ('p3-ctr-edit', 'contracts.edit', 'Edit contracts'),
    ('p3-ctr-archive', 'contracts.archive', 'Archive contracts'),
    ('p3-doc-view', 'documents.view', 'View documents'),
    ('p3-doc-manage', 'documents.manage', 'Manage documents');

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name IN ('Administrator', 'RH')
  AND p.code IN ('departments.view', 'departments.create', 'departments.edit', 'departments.archive',
                 'positions.view', 'positions.create', 'positions.edit', 'positions.archive',
                 'employees.view', 'employees.create', 'employees.edit', 'employees.archive',
                 'contracts.view', 'contracts.create', 'contracts.edit', 'contracts.archive',
                 'documents.view', 'documents.manage');

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name IN ('Manager', 'Comptable')
  AND p.code IN ('departments.view', 'positions.view', 'employees.view', 'contracts.view', 'documents.view');

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name = 'Lecture seule'
  AND p.code IN ('departments.view', 'positions.view', 'employees.view', 'contracts.view');
