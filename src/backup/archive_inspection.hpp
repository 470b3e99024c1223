#pragma once

// The inspection of an archive before a restore: the open dialog, the archive's digest, its full
// verification, two audit rows, and a single-use token held in BackupRuntime that binds the restore
// to that file, that user and that session.

#include <optional>
#include <string>

#include "backup/manifest.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "invoke/shell_services.hpp"
#include "invoke/states.hpp"

namespace tavrel::backup {

// What a finished inspection gives: the record to hold and the command's answer.
struct InspectionOutcome {
  invoke::PendingRestore held;
  Json answer;  // {token, manifest, compatibility, integrity}
};
// The answer alone (the held record never goes on the wire).
inline void to_json(Json& json, const InspectionOutcome& outcome) { json = outcome.answer; }

// Empties BackupRuntime (every call starts so); BUSY when its lock is unusable.
Result<void, BackupError> drop_inspection(invoke::BackupRuntime& runtime);

// The background work of inspect_backup; nothing (the dialog was cancelled) or the outcome.
Result<std::optional<InspectionOutcome>, BackupError> inspect_archive(const database::Database& database,
                                                                      invoke::ShellServices& shell,
                                                                      const std::string& session_id,
                                                                      const std::string& user_id);

// Stores the outcome (or nothing) in BackupRuntime and gives the answer (null when nothing);
// BUSY when the lock is unusable, the outcome then being dropped.
Result<Json, BackupError> hold_inspection(invoke::BackupRuntime& runtime, std::optional<InspectionOutcome> outcome);

// Takes the held inspection out (the runtime is left empty whatever follows): INVALID when none is
// held, FORBIDDEN when the token, the user or the session differs, BUSY when the lock is unusable.
Result<invoke::PendingRestore, BackupError> claim_inspection(invoke::BackupRuntime& runtime, const std::string& user_id,
                                                             const std::string& token, const std::string& session_id);

}  // namespace tavrel::backup
