-- Work schedules, punches and daily attendance summaries.

CREATE TABLE IF NOT EXISTS work_schedules (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    description TEXT,
    schedule_type TEXT NOT NULL DEFAULT 'standard',
    weekly_hours INTEGER NOT NULL DEFAULT 2640,
    grace_period_late_minutes INTEGER NOT NULL DEFAULT 15,
    grace_period_early_leave_minutes INTEGER NOT NULL DEFAULT 5,
    monday_start TEXT DEFAULT '08:30',
    monday_end TEXT DEFAULT '17:30',
    monday_break_minutes INTEGER DEFAULT 60,
    monday_is_workday INTEGER DEFAULT 1,
    tuesday_start TEXT DEFAULT '08:30',
    tuesday_end TEXT DEFAULT '17:30',
    tuesday_break_minutes INTEGER DEFAULT 60,
    tuesday_is_workday INTEGER DEFAULT 1,
    wednesday_start TEXT DEFAULT '08:30',
    wednesday_end TEXT DEFAULT '17:30',
    wednesday_break_minutes INTEGER DEFAULT 60,
    wednesday_is_workday INTEGER DEFAULT 1,
    thursday_start TEXT DEFAULT '08:30',
    thursday_end TEXT DEFAULT '17:30',
    thursday_break_minutes INTEGER DEFAULT 60,
    thursday_is_workday INTEGER DEFAULT 1,
    friday_start TEXT DEFAULT '08:30',
    friday_end TEXT DEFAULT '17:30',
    friday_break_minutes INTEGER DEFAULT 60,
    friday_is_workday INTEGER DEFAULT 1,
    saturday_start TEXT DEFAULT '08:30',
    saturday_end TEXT DEFAULT '12:30',
    saturday_break_minutes INTEGER DEFAULT 0,
    saturday_is_workday INTEGER DEFAULT 1,
    sunday_start TEXT,
    sunday_end TEXT,
    sunday_break_minutes INTEGER DEFAULT 0,
    sunday_is_workday INTEGER DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1,
    is_default INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);

CREATE TABLE IF NOT EXISTS employee_schedules (
    id TEXT PRIMARY KEY,
    employee_id TEXT NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
    schedule_id TEXT NOT NULL REFERENCES work_schedules(id) ON DELETE RESTRICT,
    start_date TEXT NOT NULL,
    end_date TEXT,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
    created_by TEXT REFERENCES users(id)
);

CREATE TABLE IF NOT EXISTS attendance_events (
    id TEXT PRIMARY KEY,
    employee_id TEXT NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
    event_type TEXT NOT NULL,
    timestamp_utc TEXT NOT NULL,
    date_key TEXT NOT NULL,
    time_key TEXT NOT NULL,
    source TEXT NOT NULL DEFAULT 'MANUAL_WEB',
    device_id TEXT,
    ip_address TEXT,
    latitude REAL,
    longitude REAL,
    notes TEXT,
    created_by TEXT REFERENCES users(id),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);

CREATE TABLE IF NOT EXISTS attendance_daily_summaries (
    id TEXT PRIMARY KEY,
    employee_id TEXT NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
    date_key TEXT NOT NULL,
    schedule_id TEXT REFERENCES work_schedules(id),
    first_check_in TEXT,
    last_check_out TEXT,
    expected_minutes INTEGER NOT NULL DEFAULT 0,
    worked_minutes INTEGER NOT NULL DEFAULT 0,
    break_minutes INTEGER NOT NULL DEFAULT 0,
    late_minutes INTEGER NOT NULL DEFAULT 0,
    early_departure_minutes INTEGER NOT NULL DEFAULT 0,
    overtime_minutes INTEGER NOT NULL DEFAULT 0,
    absence_minutes INTEGER NOT NULL DEFAULT 0,
    status TEXT NOT NULL DEFAULT 'ABSENT',
    is_manually_locked INTEGER NOT NULL DEFAULT 0,
    lock_reason TEXT,
    updated_by TEXT REFERENCES users(id),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
    UNIQUE (employee_id, date_key)
);

CREATE INDEX IF NOT EXISTS idx_employee_schedules_lookup ON employee_schedules(employee_id, start_date, end_date);
CREATE INDEX IF NOT EXISTS idx_attendance_events_emp_date ON attendance_events(employee_id, date_key, timestamp_utc);
CREATE INDEX IF NOT EXISTS idx_attendance_summaries_date ON attendance_daily_summaries(date_key, status);
CREATE INDEX IF NOT EXISTS idx_attendance_summaries_emp ON attendance_daily_summaries(employee_id, date_key);

INSERT OR IGNORE INTO work_schedules (
    id, name, description, schedule_type, weekly_hours,
    grace_period_late_minutes, grace_period_early_leave_minutes,
    monday_start, monday_end, monday_break_minutes, monday_is_workday,
    tuesday_start, tuesday_end, tuesday_break_minutes, tuesday_is_workday,
    wednesday_start, wednesday_end, wednesday_break_minutes, wednesday_is_workday,
    thursday_start, thursday_end, thursday_break_minutes, thursday_is_workday,
    friday_start, friday_end, friday_break_minutes, friday_is_workday,
    saturday_start, saturday_end, saturday_break_minutes, saturday_is_workday,
    sunday_start, sunday_end, sunday_break_minutes, sunday_is_workday,
    is_active, is_default
) VALUES (
    'sched_morocco_std_44h',
    'Horaire Standard Marocain (44h)',
    'Horaire légal standard marocain : Lundi au Vendredi (8h30 - 17h30, pause 1h) + Samedi matin (8h30 - 12h30)',
    'standard', 2640,
    15, 5,
    '08:30', '17:30', 60, 1,
    '08:30', '17:30', 60, 1,
    '08:30', '17:30', 60, 1,
    '08:30', '17:30', 60, 1,
    '08:30', '17:30', 60, 1,
    '08:30', '12:30', 0, 1,
    NULL, NULL, 0, 0,
    1, 1
);

INSERT OR IGNORE INTO permissions (id, code, description) VALUES
    ('p4-att-view', 'attendance.view', 'View attendance dashboard and timesheets'),
    ('p4-att-record', 'attendance.record', 'Record check-in and check-out events'),
    ('p4-att-manage', 'attendance.manage', 'Manage work schedules and manual adjustments'),
    ('p4-att-import', 'attendance.import', 'Import biometric clock machine logs');

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name IN ('Administrator', 'RH')
  AND p.code IN ('attendance.view', 'attendance.record', 'attendance.manage', 'attendance.import');

INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r, permissions p
WHERE r.name = 'Manager'
  AND p.code IN ('attendance.view', 'attendance.record');
