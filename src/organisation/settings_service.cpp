/*
 * Reads one setting with a prepared statement on the caller's connection, turning a missing row
 * into an empty value and any SQLite error into the one read-failure message.
 */
#include "organisation/settings_service.hpp"

namespace tavrel::organisation {

Result<std::optional<std::string>> read_application_setting(database::Connection& connection, std::string_view key) {
  try {
    auto statement = connection.prepare("SELECT value FROM application_settings WHERE key=?1");
    statement.bind(1, key);
    // No row is a success with an empty optional, so callers can tell a missing key from a failed
    // read.
    if (!statement.step()) return std::optional<std::string>{};
    // A value that is not text, such as NULL or a blob, is reported as a read failure rather than
    // as an empty setting.
    if (sqlite3_column_type(statement.handle(), 0) != SQLITE_TEXT) return fail(std::string(kSettingReadFailed));
    return std::optional<std::string>(statement.get_text(0));
  } catch (const database::SqliteError&) {
    return fail(std::string(kSettingReadFailed));
  }
}

}  // namespace tavrel::organisation
