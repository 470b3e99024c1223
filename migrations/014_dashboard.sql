-- Dashboard reads across all employees.

CREATE INDEX idx_dashboard_absence_date ON absence_records(absence_date, status, employee_id);
CREATE INDEX idx_dashboard_contract_expiry ON contracts(status, end_date, employee_id);

INSERT OR IGNORE INTO application_settings (key, value, value_type, category, is_system) VALUES
    ('dashboard_deadline_days', '30', 'integer', 'dashboard', 0);
