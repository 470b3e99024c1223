#pragma once

// Shared steps of the backup command tests: a harness with "backup.manage" in the catalogue, a
// keeper signed in, the sound dataset's files on disk, and the calls of the four commands with
// their dialog answers queued.

#include <filesystem>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "support/command_harness.hpp"

namespace tavrel::test_support {

class BackupRestoreBench {
 public:
  BackupRestoreBench();

  // Records and files of the sound dataset (logo, photo, report export) in the live data.
  void seed_dataset();
  // A department named `name` in the live data.
  void add_department(const std::string& name);
  // The department names of the database file at `db_path`, sorted.
  static std::string departments_of(const std::filesystem::path& db_path);

  // The command with {"userId": user} (+ `extra`), with `dialog` queued first when given.
  invoke::InvokeAnswer call(const std::string& name, const std::optional<std::string>& dialog = std::nullopt,
                            const Json& extra = Json::object());
  invoke::InvokeAnswer call_as(const std::string& user, const std::string& name,
                               const std::optional<std::string>& dialog = std::nullopt,
                               const Json& extra = Json::object());
  // create_backup into out/<name>; the manifest.
  Json create(const std::string& name);
  // inspect_backup of `archive`; the inspection.
  Json inspect(const std::filesystem::path& archive);
  invoke::InvokeAnswer restore(const std::string& token) {
    return call("restore_backup", std::nullopt, {{"token", token}});
  }
  // The actions of the history (through the command), newest first.
  std::vector<std::string> history_actions();
  // The rows of module "backup" in the live database file, newest first: "ACTION|user or -|entity or -".
  std::vector<std::string> audit_rows();

  std::filesystem::path data() const { return harness.context.database->data_dir; }
  std::filesystem::path out() const { return harness.root / "out"; }

  CommandHarness harness;
  SignedInUser keeper;
};

std::string code_of(const invoke::InvokeAnswer& answer);

}  // namespace tavrel::test_support
