-- Declared overtime.

CREATE TABLE overtime_records (
    id TEXT PRIMARY KEY,
    employee_id TEXT NOT NULL REFERENCES employees(id),
    date_key TEXT NOT NULL,
    duration_minutes INTEGER NOT NULL CHECK (duration_minutes BETWEEN 1 AND 1440),
    reason TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'PENDING' CHECK (status IN ('PENDING', 'APPROVED', 'REJECTED')),
    created_by TEXT NOT NULL REFERENCES users(id),
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX idx_overtime_date ON overtime_records(date_key, employee_id);

INSERT OR IGNORE INTO permissions (id, code, description) VALUES
    ('overtime-view', 'overtime.view', NULL),
    ('overtime-manage', 'overtime.manage', NULL),
    ('overtime-approve', 'overtime.approve', NULL);

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name IN ('Administrator', 'RH')
  AND p.code GLOB 'overtime.*';
