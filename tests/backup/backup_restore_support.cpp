/*
 * Drives the backup commands for tests through one CommandHarness: the constructor seeds the
 * backup.manage permission, signs in a keeper holding it and creates the out folder, and every
 * command call goes through call_as, which queues an optional file-dialog answer and then invokes
 * the command with the user's id merged into the arguments. The create, inspect and history
 * helpers throw std::runtime_error on any non-ok answer, so a test can use their values directly.
 * departments_of and audit_rows bypass the commands and read a database file through a connection
 * of their own.
 */
#include "backup_restore_support.hpp"

#include <algorithm>
#include <stdexcept>

#include "backup/database_checks.hpp"
#include "support/backup_archives.hpp"

namespace tavrel::test_support {

// Gives "ok" for a success, the "code" field for an error object holding one, and otherwise the
// error value dumped as JSON.
std::string code_of(const invoke::InvokeAnswer& answer) {
  if (answer.ok) return "ok";
  if (answer.value.is_object() && answer.value.contains("code")) return answer.value["code"].get<std::string>();
  return answer.value.dump();
}

BackupRestoreBench::BackupRestoreBench() {
  {
    auto connection = harness.connect();
    // "backup.manage" joins the catalogue with first-run setup.
    connection.connection.exec(
        "INSERT OR IGNORE INTO permissions (id, code) VALUES ('perm-backup-manage', 'backup.manage')");
  }
  // Signed in only after the permission exists, so the keeper can be granted it.
  keeper = harness.sign_in({"backup.manage"});
  std::filesystem::create_directories(out());
}

void BackupRestoreBench::seed_dataset() {
  auto connection = harness.connect();
  connection.connection.exec(sound_dataset_sql());
  const ArchiveContent sound = sound_content(harness.root / "work");
  for (const auto& [path, bytes] : sound.files) write_bytes(data() / path, bytes);
}

void BackupRestoreBench::add_department(const std::string& name) {
  auto connection = harness.connect();
  connection.connection.prepare("INSERT INTO departments(id, name) VALUES (lower(hex(randomblob(8))), ?1)")
      .bind(1, name)
      .run();
}

std::string BackupRestoreBench::departments_of(const std::filesystem::path& db_path) {
  // Read-only, so inspecting a database file (live or restored) never changes it.
  database::Connection connection = database::Connection::open(db_path.string(), SQLITE_OPEN_READONLY);
  // Names joined in sorted order, e.g. "A,B"; with no departments group_concat yields NULL, which
  // is returned as "".
  auto rows = connection.prepare("SELECT group_concat(name, ',') FROM (SELECT name FROM departments ORDER BY name)");
  rows.step();
  return rows.is_null(0) ? "" : rows.get_text(0);
}

invoke::InvokeAnswer BackupRestoreBench::call(const std::string& name, const std::optional<std::string>& dialog,
                                              const Json& extra) {
  return call_as(keeper.user_id, name, dialog, extra);
}

invoke::InvokeAnswer BackupRestoreBench::call_as(const std::string& user, const std::string& name,
                                                 const std::optional<std::string>& dialog, const Json& extra) {
  if (dialog) {
    // The dialog queue is shared with the shell, hence the lock; "<cancel>" is queued as nullopt
    // to stand for a cancelled dialog.
    std::lock_guard<std::mutex> lock(harness.shell.mutex);
    harness.shell.dialog_answers.push_back(*dialog == "<cancel>" ? std::nullopt : dialog);
  }
  Json args = extra;
  // Set after copying `extra`, so any userId already in `extra` is overwritten.
  args["userId"] = user;
  return harness.invoke(name, args);
}

Json BackupRestoreBench::create(const std::string& name) {
  // The target path is passed as the dialog answer, so the archive lands in out/<name>.
  auto answer = call("create_backup", (out() / name).string());
  if (!answer.ok) throw std::runtime_error("create_backup: " + answer.value.dump());
  return answer.value;
}

Json BackupRestoreBench::inspect(const std::filesystem::path& archive) {
  auto answer = call("inspect_backup", archive.string());
  if (!answer.ok) throw std::runtime_error("inspect_backup: " + answer.value.dump());
  return answer.value;
}

std::vector<std::string> BackupRestoreBench::history_actions() {
  auto answer = call("get_backup_history");
  if (!answer.ok) throw std::runtime_error("get_backup_history: " + answer.value.dump());
  std::vector<std::string> actions;
  // Each history row is expected to carry a text "action".
  for (const auto& row : answer.value) actions.push_back(row["action"].get<std::string>());
  return actions;
}

std::vector<std::string> BackupRestoreBench::audit_rows() {
  database::Connection connection =
      database::Connection::open(harness.context.database->db_path.string(), backup::kConnectionFlags);
  // Missing user or entity ids read as '-'; rows sharing a created_at are ordered by rowid, newest
  // first.
  auto rows = connection.prepare(
      "SELECT action, coalesce(user_id,'-'), coalesce(entity_id,'-') FROM audit_logs WHERE module='backup' "
      "ORDER BY created_at DESC, rowid DESC");
  std::vector<std::string> out;
  while (rows.step()) out.push_back(rows.get_text(0) + "|" + rows.get_text(1) + "|" + rows.get_text(2));
  return out;
}

}  // namespace tavrel::test_support
