-- Leave types, entitlements, requests and their history, and absences.

CREATE TABLE IF NOT EXISTS leave_types (
    id TEXT PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    name_fr TEXT NOT NULL,
    name_ar TEXT NOT NULL,
    description TEXT,
    color TEXT NOT NULL DEFAULT '#11786f',
    active INTEGER NOT NULL DEFAULT 1,
    requires_approval INTEGER NOT NULL DEFAULT 1,
    requires_document INTEGER NOT NULL DEFAULT 0,
    deducts_balance INTEGER NOT NULL DEFAULT 1,
    impacts_attendance INTEGER NOT NULL DEFAULT 1,
    allows_half_day INTEGER NOT NULL DEFAULT 1,
    allows_hourly INTEGER NOT NULL DEFAULT 0,
    display_order INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS leave_entitlements (
    id TEXT PRIMARY KEY,
    employee_id TEXT NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
    leave_type_id TEXT NOT NULL REFERENCES leave_types(id) ON DELETE RESTRICT,
    period_year INTEGER NOT NULL,
    entitled_minutes INTEGER NOT NULL DEFAULT 0,
    carried_over_minutes INTEGER NOT NULL DEFAULT 0,
    adjustment_minutes INTEGER NOT NULL DEFAULT 0,
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    UNIQUE (employee_id, leave_type_id, period_year)
);

CREATE TABLE IF NOT EXISTS leave_requests (
    id TEXT PRIMARY KEY,
    employee_id TEXT NOT NULL REFERENCES employees(id) ON DELETE RESTRICT,
    leave_type_id TEXT NOT NULL REFERENCES leave_types(id) ON DELETE RESTRICT,
    start_date TEXT NOT NULL,
    end_date TEXT NOT NULL,
    start_period TEXT NOT NULL DEFAULT 'FULL',
    end_period TEXT NOT NULL DEFAULT 'FULL',
    requested_minutes INTEGER NOT NULL,
    reason TEXT,
    status TEXT NOT NULL DEFAULT 'DRAFT',
    submitted_at TEXT,
    approved_at TEXT,
    rejected_at TEXT,
    cancelled_at TEXT,
    created_by TEXT REFERENCES users(id),
    updated_by TEXT REFERENCES users(id),
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    CHECK (status IN ('DRAFT', 'PENDING', 'APPROVED', 'REJECTED', 'CANCELLED')),
    CHECK (requested_minutes > 0)
);

CREATE TABLE IF NOT EXISTS leave_request_history (
    id TEXT PRIMARY KEY,
    leave_request_id TEXT NOT NULL REFERENCES leave_requests(id) ON DELETE CASCADE,
    old_status TEXT,
    new_status TEXT NOT NULL,
    comment TEXT,
    changed_by TEXT REFERENCES users(id),
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS absence_records (
    id TEXT PRIMARY KEY,
    employee_id TEXT NOT NULL REFERENCES employees(id) ON DELETE RESTRICT,
    absence_date TEXT NOT NULL,
    duration_minutes INTEGER NOT NULL,
    absence_type TEXT NOT NULL,
    reason TEXT,
    status TEXT NOT NULL DEFAULT 'RECORDED',
    justification_required INTEGER NOT NULL DEFAULT 0,
    justification_status TEXT,
    notes TEXT,
    created_by TEXT REFERENCES users(id),
    updated_by TEXT REFERENCES users(id),
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    CHECK (status IN ('RECORDED', 'JUSTIFIED', 'UNJUSTIFIED', 'CANCELLED')),
    CHECK (duration_minutes > 0)
);

CREATE INDEX IF NOT EXISTS idx_leave_entitlements_employee_year ON leave_entitlements(employee_id, period_year);
CREATE INDEX IF NOT EXISTS idx_leave_requests_employee_dates ON leave_requests(employee_id, start_date, end_date);
CREATE INDEX IF NOT EXISTS idx_leave_requests_status_dates ON leave_requests(status, start_date, end_date);
CREATE INDEX IF NOT EXISTS idx_absence_records_employee_date ON absence_records(employee_id, absence_date);

INSERT OR IGNORE INTO leave_types (id, code, name_fr, name_ar, description, color, requires_document, deducts_balance, display_order) VALUES
    ('lt-annual', 'ANNUAL', 'Congé annuel', 'العطلة السنوية', 'Congé annuel configurable', '#11786f', 0, 1, 1),
    ('lt-sick', 'SICK', 'Congé maladie', 'إجازة مرضية', 'Justificatif médical selon politique interne', '#dc2626', 1, 0, 2),
    ('lt-unpaid', 'UNPAID', 'Congé sans solde', 'إجازة بدون أجر', 'Congé non déductible du solde', '#64748b', 0, 0, 3);

INSERT OR IGNORE INTO permissions (id, code, description) VALUES
    ('p5-leave-read', 'leave.read', 'View leave data'),
    ('p5-leave-create', 'leave.create', 'Create leave requests'),
    ('p5-leave-approve', 'leave.approve', 'Approve or reject leaves'),
    ('p5-leave-types', 'leave.manage_types', 'Manage leave types'),
    ('p5-absence-read', 'absence.read', 'View absences'),
    ('p5-absence-create', 'absence.create', 'Create absences'),
    ('p5-absence-justify', 'absence.justify', 'Justify absences');

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name IN ('Administrator', 'RH')
  AND (p.code GLOB 'leave.*' OR p.code GLOB 'absence.*');
