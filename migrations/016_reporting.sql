-- Report codes, the record of exported report files and the report filter index.

INSERT OR IGNORE INTO permissions (id, code, description) VALUES
    ('reports-view', 'reports.view', NULL),
    ('reports-export', 'reports.export', NULL);

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name IN ('Administrator', 'RH', 'Comptable', 'Manager', 'Lecture seule')
  AND p.code = 'reports.view';

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name IN ('Administrator', 'RH', 'Comptable')
  AND p.code = 'reports.export';

CREATE TABLE report_exports (
    id TEXT PRIMARY KEY,
    actor_id TEXT NOT NULL REFERENCES users(id),
    report_code TEXT NOT NULL,
    filename TEXT NOT NULL UNIQUE,
    format TEXT NOT NULL CHECK (format IN ('csv', 'pdf')),
    checksum TEXT NOT NULL,
    row_count INTEGER NOT NULL,
    byte_count INTEGER NOT NULL,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX idx_report_exports_actor ON report_exports(actor_id, created_at);

CREATE INDEX IF NOT EXISTS idx_reports_employees_dimensions ON employees(department_id, position_id, status, hire_date);
