-- Remembered sessions keep their token only in protected form: every session ends here.

DELETE FROM sessions;

ALTER TABLE sessions ADD COLUMN protected_credential BLOB;
