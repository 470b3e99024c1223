/*
 * Applies a manual correction to one daily attendance summary. It first passes the
 * "attendance.manage" check and the checks of figures, reason and status. In a deferred
 * transaction it then overwrites the summary's figures, marks the row manually locked with the
 * reason and editor, writes a "MANUAL_OVERRIDE" audit row and commits.
 */
#include "attendance/summary_correction.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>

#include "access/rbac.hpp"
#include "attendance/attendance_engine.hpp"
#include "core/errors.hpp"
#include "core/unicode_text.hpp"
#include "database/audit_log.hpp"
#include "database/transaction_steps.hpp"

namespace tavrel::attendance {

namespace {

// The six statuses a correction may set, compared exactly against the given text.
constexpr std::array<std::string_view, 6> kCorrectableStatuses = {kStatusPresent, kStatusLate,    kStatusAbsent,
                                                                  kStatusHalfDay, kStatusRestDay, kStatusOnLeave};

// Each figure must lie between 0 and kMaxCorrectedMinutes inclusive, so a negative value is
// refused.
bool within_day(std::int32_t minutes) { return minutes >= 0 && minutes <= kMaxCorrectedMinutes; }

bool is_valid_correction(const SummaryCorrection& correction) {
  const bool figures_fit = within_day(correction.worked_minutes) && within_day(correction.late_minutes) &&
                           within_day(correction.overtime_minutes) && within_day(correction.absence_minutes);
  if (!figures_fit) return false;
  // A blank reason is refused, but a non-blank reason is stored and audited untrimmed.
  if (core::trim_white_space(correction.lock_reason).empty()) return false;
  return std::find(kCorrectableStatuses.begin(), kCorrectableStatuses.end(), correction.status) !=
         kCorrectableStatuses.end();
}

}  // namespace

Status update_attendance_summary(const database::Database& database, std::string_view user_id,
                                 const SummaryCorrection& correction) {
  if (auto allowed = access::check_command_permission(database, user_id, "attendance.manage"); !allowed) {
    return fail(std::move(allowed).error());
  }
  if (!is_valid_correction(correction)) return fail(std::string(kInvalidCorrection));

  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;

  // The correction and its audit row are kept together or not at all.
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(std::string(kRequestFailed));
  try {
    // Every correction sets is_manually_locked to 1, and updated_at is written by SQLite as a UTC
    // text ending in Z.
    auto update = c.prepare(
        "UPDATE attendance_daily_summaries SET worked_minutes = ?1, late_minutes = ?2, overtime_minutes = ?3, "
        "absence_minutes = ?4, status = ?5, is_manually_locked = 1, lock_reason = ?6, updated_by = ?7, "
        "updated_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now') WHERE id = ?8");
    update.bind_all(correction.worked_minutes, correction.late_minutes, correction.overtime_minutes,
                    correction.absence_minutes, correction.status, correction.lock_reason, user_id,
                    correction.summary_id);
    update.run();
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
  // A correction of a day that has no summary (the empty id of a placeholder row) corrects nothing
  // and must not be recorded as if it had.
  if (c.changes() == 0) return fail(std::string(kRequestFailed));

  const std::string description = "Ajustement manuel résumé pointage: " + correction.lock_reason;
  if (auto audited = database::write_audit_log(c, user_id, "MANUAL_OVERRIDE", "attendance",
                                               "attendance_daily_summary", correction.summary_id, description, "{}");
      !audited) {
    // The audit failure is returned as is, with its own message rather than the generic one.
    return audited;
  }
  if (!database::commit_transaction(transaction)) return fail(std::string(kRequestFailed));
  return {};
}

}  // namespace tavrel::attendance
