-- The personnel catalogue has no pay-run codes: remove those of an earlier catalogue.

DELETE FROM role_permissions
WHERE permission_id IN (
    SELECT id FROM permissions
    WHERE code GLOB 'payroll.*' OR code GLOB 'payslip.*' OR code GLOB 'advances.*'
);

DELETE FROM permissions
WHERE code GLOB 'payroll.*' OR code GLOB 'payslip.*' OR code GLOB 'advances.*';
