-- Support recovery authorised by the vendor; the earlier requests can no longer be used.

UPDATE recovery_requests SET consumed = 1;

CREATE TABLE vendor_recovery_requests (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    request_json TEXT NOT NULL,
    state TEXT NOT NULL CHECK (state IN ('PENDING', 'INVALIDATED', 'CONSUMED')),
    pending_verifier TEXT,
    pending_authorization TEXT,
    pending_password_hash TEXT
);

CREATE TABLE vendor_recovery_consumed (
    authorization_id TEXT PRIMARY KEY,
    request_id TEXT NOT NULL UNIQUE,
    consumed_at INTEGER NOT NULL
);

CREATE TABLE vendor_recovery_clock (
    singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
    evidence BLOB NOT NULL
);
