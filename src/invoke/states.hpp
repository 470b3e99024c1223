#pragma once

// The process-wide state objects of the application. Each is registered once per process and
// handed to the command bodies by reference:
//  - Session, BackupRuntime, ImportRuntime: built empty when the application is assembled;
//  - InstallationIdentity and database::Database: registered by the setup hook.

#include <memory>
#include <optional>
#include <string>

#include "core/errors.hpp"
#include "core/guarded.hpp"
#include "core/result.hpp"
#include "platform/monotonic_clock.hpp"

namespace tavrel::import {
struct ImportStage;
}  // namespace tavrel::import

namespace tavrel::invoke {

inline constexpr const char* kSessionUnavailable = "Session indisponible.";

// The id of the current session, set by sign-in and session restore, cleared by sign-out.
struct Session {
  core::Guarded<std::optional<std::string>> current;
};

// A copy of the current session id (absent when nobody is signed in), or "Session indisponible."
// when the lock is unusable. The lock is held only for the copy.
Result<std::optional<std::string>> read_current_session(Session& session);
// Replaces the current session id (sign-in, restore, sign-out). Fails with "Session indisponible.".
Status set_current_session(Session& session, std::optional<std::string> session_id);

// The archive that one restore may use, noted by the last successful inspection.
struct PendingRestore {
  std::string token;
  std::string archive_path;
  std::string archive_digest;  // SHA-256 of the archive as inspected, lower-case hexadecimal
  std::string user_id;
  std::string session_id;
};

struct BackupRuntime {
  core::Guarded<std::optional<PendingRestore>> pending;
};

// The current session id for the backup commands; FORBIDDEN when the lock is unusable or nobody is
// signed in.
Result<std::string, BackupError> backup_session_id(Session& session);

// One staged import; its content belongs to the import service.
// The one stage slot of the application. Command tasks take a second reference to it and move it
// into their work item; only the command bodies lock it ("IMPORT_BUSY" when the lock is unusable).
using ImportStageSlot = core::Guarded<std::shared_ptr<import::ImportStage>>;

struct ImportRuntime {
  std::shared_ptr<ImportStageSlot> slot = std::make_shared<ImportStageSlot>();
  // The clock a stage's age is read on (tests hand in one they move).
  std::shared_ptr<const platform::MonotonicClock> clock = std::make_shared<platform::SteadyClock>();
};

// The current session id for the import commands: "IMPORT_BUSY" when the lock is unusable,
// "IMPORT_FORBIDDEN" when nobody is signed in.
Result<std::string> import_session_id(Session& session);

// The installation-identity state: the identifier that account recovery binds its requests and
// clock evidence to. It lives outside the database (see platform/installation_id.hpp), so a copied
// database or a restored backup never carries it to another installation.
struct InstallationIdentity {
  std::optional<std::string> installation_id;  // absent when it could not be read or created

  // The identifier, or "RECOVERY_INVALID" when it is unavailable.
  Result<std::string> identifier() const;
};

}  // namespace tavrel::invoke
