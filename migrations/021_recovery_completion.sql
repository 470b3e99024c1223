-- The replacement recovery key staged by a recovery in progress.

ALTER TABLE recovery_owner ADD COLUMN pending_verifier TEXT;
