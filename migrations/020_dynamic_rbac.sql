-- Editable roles: system flag, activation and revision; the access-control codes.

ALTER TABLE roles ADD COLUMN is_system INTEGER NOT NULL DEFAULT 0 CHECK (is_system IN (0, 1));
ALTER TABLE roles ADD COLUMN is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1));
ALTER TABLE roles ADD COLUMN revision INTEGER NOT NULL DEFAULT 0;

UPDATE roles SET is_system = 1
WHERE name IN ('Administrator', 'RH', 'Comptable', 'Manager', 'Lecture seule');

INSERT OR IGNORE INTO permissions (id, code, description) VALUES
    ('rbac-roles-view', 'roles.view', 'View roles and permissions'),
    ('rbac-roles-manage', 'roles.manage', 'Manage security roles'),
    ('rbac-users-view', 'users.view', 'View users'),
    ('rbac-password-reset', 'users.password_reset', 'Reset user passwords');

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name = 'Administrator';

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT rp.role_id, p.id
FROM role_permissions rp
JOIN permissions held ON held.id = rp.permission_id
JOIN permissions p ON p.code IN ('users.view', 'users.password_reset')
WHERE held.code = 'users.manage';

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT rp.role_id, p.id
FROM role_permissions rp
JOIN permissions held ON held.id = rp.permission_id
JOIN permissions p ON p.code IN ('employees.view', 'employees.create', 'employees.edit', 'employees.archive')
WHERE held.code = 'employees.manage';

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT rp.role_id, p.id
FROM role_permissions rp
JOIN permissions held ON held.id = rp.permission_id
JOIN permissions p ON p.code IN ('contracts.view', 'contracts.create', 'contracts.edit', 'contracts.archive')
WHERE held.code = 'contracts.manage';

CREATE INDEX idx_roles_active ON roles(is_active);
