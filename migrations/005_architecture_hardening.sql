-- Typed settings, the structured audit columns and the minor-unit salary columns.

ALTER TABLE application_settings ADD COLUMN value_type TEXT NOT NULL DEFAULT 'string';
ALTER TABLE application_settings ADD COLUMN category TEXT NOT NULL DEFAULT 'application';
ALTER TABLE application_settings ADD COLUMN is_system INTEGER NOT NULL DEFAULT 0;

ALTER TABLE audit_logs ADD COLUMN module TEXT;
ALTER TABLE audit_logs ADD COLUMN entity_type TEXT;
ALTER TABLE audit_logs ADD COLUMN description TEXT;
ALTER TABLE audit_logs ADD COLUMN metadata_json TEXT;
ALTER TABLE audit_logs ADD COLUMN target_type TEXT;
ALTER TABLE audit_logs ADD COLUMN target_id TEXT;
ALTER TABLE audit_logs ADD COLUMN details TEXT;

ALTER TABLE employees ADD COLUMN base_salary_minor INTEGER;
ALTER TABLE contracts ADD COLUMN base_salary_minor INTEGER;

CREATE INDEX IF NOT EXISTS idx_audit_logs_module_created ON audit_logs(module, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_audit_logs_entity ON audit_logs(entity_type, entity_id);

INSERT OR IGNORE INTO application_settings (key, value, value_type, category, is_system) VALUES
    ('default_currency', 'MAD', 'string', 'company', 1),
    ('timezone', 'Africa/Casablanca', 'string', 'localization', 1),
    ('database_schema_version', '005', 'string', 'system', 1);
