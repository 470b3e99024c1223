// The data directory as the system leaves it, seen from outside through the headless driver: every
// folder private (0700) and every file private (0600) whatever the umask, an older installation
// tightened at start-up, and a start after a spell of read-only database.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ipc_driver.hpp"
#include "support/temp_dir.hpp"

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using test_support::IpcDriver;
using test_support::TempDir;

constexpr const char* kAdminPassword = "Motdepasse-2025";
constexpr uid_t kUnprivileged = 65534;  // "nobody"

// "path mode" for the folder and every entry under it (links not followed), in walk order.
std::vector<std::string> modes_under(const fs::path& dir) {
  std::vector<std::string> lines;
  const auto line = [&](const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    const char* kind = S_ISDIR(st.st_mode) ? "folder" : S_ISREG(st.st_mode) ? "file" : "other";
    lines.push_back(std::string(kind) + " " + fs::relative(path, dir.parent_path()).string() + " " + mode);
  };
  line(dir);
  for (const auto& entry : fs::recursive_directory_iterator(dir)) line(entry.path());
  return lines;
}

// Every line of `modes` is a folder 0700 or a file 0600 (or `read_only`, 0400, when named).
void expect_private(const std::vector<std::string>& modes, const std::string& read_only = "") {
  for (const auto& line : modes) {
    SCOPED_TRACE(line);
    if (line.rfind("other ", 0) == 0) continue;  // a link: left as it is
    if (line.rfind("folder ", 0) == 0) {
      EXPECT_EQ(line.substr(line.size() - 4), "0700");
    } else if (!read_only.empty() && line.find(read_only + " ") != std::string::npos) {
      EXPECT_EQ(line.substr(line.size() - 4), "0400");
    } else {
      EXPECT_EQ(line.substr(line.size() - 4), "0600");
    }
  }
}

bool lists(const std::vector<std::string>& modes, const std::string& prefix) {
  for (const auto& line : modes) {
    if (line.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// The process umask for one scope.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
  ~UmaskScope() { ::umask(previous_); }

 private:
  mode_t previous_;
};

Json setup_input() {
  return Json{{"language", "fr"},        {"companyName", "Atlas Textiles"}, {"city", "Casablanca"},
              {"phone", "0522000000"},   {"email", nullptr},                {"fullName", "Amina Berrada"},
              {"username", "admin"},     {"password", kAdminPassword}};
}

TEST(PrivateDataTest, AFreshInstallationIsPrivateWhateverTheUmaskAndAnOlderOneIsTightened) {
  TempDir root;
  const fs::path data_dir = test_support::data_dir_under(root);
  const fs::path logo = root / "picked" / "logo.png";
  fs::create_directories(logo.parent_path());
  std::ofstream(logo) << "png";
  {
    UmaskScope open_umask(0);
    IpcDriver driver(root.path());
    ASSERT_TRUE(driver.call("complete_initial_setup", Json{{"input", setup_input()}}).contains("ok"));
    ASSERT_TRUE(driver.call("login", Json{{"username", "admin"}, {"password", kAdminPassword}, {"rememberMe", true}})
                    .contains("ok"));
    const Json saved = driver.call("save_company_logo", Json{{"sourcePath", logo.string()}});
    ASSERT_TRUE(saved.contains("ok")) << saved.dump();
    const auto modes = modes_under(data_dir);
    expect_private(modes);
    EXPECT_TRUE(lists(modes, "file com.tavrel.orvanta/instance.lock ")) << ::testing::PrintToString(modes);
    EXPECT_TRUE(lists(modes, "file com.tavrel.orvanta/tavrel-orvanta.db ")) << ::testing::PrintToString(modes);
    EXPECT_TRUE(lists(modes, "folder com.tavrel.orvanta/assets ")) << ::testing::PrintToString(modes);
    EXPECT_TRUE(lists(modes, "file com.tavrel.orvanta/assets/company_logo-")) << ::testing::PrintToString(modes);
    EXPECT_EQ(driver.finish(), 0) << driver.stderr_text();
  }
  expect_private(modes_under(data_dir));

  // An installation left with the usual modes (and one file its user made read-only).
  fs::copy_file(logo, data_dir / "assets" / "kept-read-only.png");
  for (const auto& entry : fs::recursive_directory_iterator(data_dir)) {
    fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
  }
  fs::permissions(data_dir, fs::perms(0755));
  fs::permissions(data_dir / "assets" / "kept-read-only.png", fs::perms(0444));
  // A link inside leads out of the directory: neither it nor what it names is changed.
  const fs::path outside = root / "outside.txt";
  std::ofstream(outside) << "x";
  fs::permissions(outside, fs::perms(0644));
  fs::create_symlink(outside, data_dir / "assets" / "link-out");
  {
    IpcDriver driver(root.path());
    EXPECT_TRUE(driver.call("get_app_info", Json::object()).contains("ok"));
    expect_private(modes_under(data_dir), "kept-read-only.png");
    EXPECT_EQ(driver.finish(), 0) << driver.stderr_text();
  }
  EXPECT_EQ(fs::status(outside).permissions(), fs::perms(0644));
}

Json ok_of(const Json& answer) {
  if (!answer.contains("ok")) throw std::runtime_error(answer.dump());
  return answer["ok"];
}

// The folders a first managed file makes as its parents, and everything a restore leaves in the data
// directory (its safety copy included), are private under the usual umask, before any restart
// tightens them.
TEST(PrivateDataTest, FoldersMadeForAFirstFileAndARestoresCopiesArePrivateUnderTheUsualUmask) {
  UmaskScope usual_umask(022);
  struct Case {
    const char* command;
    const char* source;
    const char* folder;  // made by the command's first file, with its parents
  };
  const std::vector<Case> cases = {
      {"create_employee_document", "contrat.pdf", "assets/documents/"},
      {"save_employee_photo", "photo.png", "assets/employees"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TempDir root;
    const fs::path data_dir = data_dir_under(root);
    const fs::path source = root / "picked" / c.source;
    fs::create_directories(source.parent_path());
    std::ofstream(source, std::ios::binary) << "bytes";
    IpcDriver driver(root.path());
    ok_of(driver.call("complete_initial_setup", Json{{"input", setup_input()}}));
    const Json login =
        ok_of(driver.call("login", Json{{"username", "admin"}, {"password", kAdminPassword}, {"rememberMe", false}}));
    const Json user_id = login["user"]["id"];
    const Json employee = ok_of(driver.call(
        "create_employee", Json{{"userId", user_id}, {"input", {{"firstName", "Salma"}, {"lastName", "Alaoui"}}}}));
    Json args{{"userId", user_id}, {"employeeId", employee["id"]}, {"sourcePath", source.string()}};
    if (std::string(c.command) == "create_employee_document") {
      args["category"] = "Contrat";
      args["name"] = "Contrat";
    }
    ok_of(driver.call(c.command, args));
    auto modes = modes_under(data_dir);
    expect_private(modes);
    EXPECT_TRUE(lists(modes, "folder com.tavrel.orvanta/assets ")) << ::testing::PrintToString(modes);
    EXPECT_TRUE(lists(modes, std::string("folder com.tavrel.orvanta/") + c.folder)) << ::testing::PrintToString(modes);

    // A backup, then its restore: the safety copy, the previous data in "old" and the restored data.
    const fs::path archive = root / "out" / "a.tavrel-backup";
    fs::create_directories(archive.parent_path());
    Json inspection;
    for (const char* command : {"create_backup", "inspect_backup"}) {
      driver.send_line(Json{{"id", "dialog"}, {"dialog", Json::array({archive.string()})}}.dump());
      ok_of(driver.wait_for("dialog"));
      inspection = ok_of(driver.call(command, Json{{"userId", user_id}}));
    }
    const Json restored =
        ok_of(driver.call("restore_backup", Json{{"userId", user_id}, {"token", inspection["token"]}}));
    modes = modes_under(data_dir);
    expect_private(modes);
    const std::string operation =
        "com.tavrel.orvanta/backup-recovery/" + restored["operationId"].get<std::string>() + "/";
    for (const std::string& kept : {"folder " + operation + "safety ", "file " + operation + "safety/tavrel-orvanta.db ",
                                    "folder " + operation + "safety/" + c.folder,
                                    "file " + operation + "old/tavrel-orvanta.db ", "file " + operation + "committed.json "}) {
      EXPECT_TRUE(lists(modes, kept)) << kept << " in " << ::testing::PrintToString(modes);
    }
    EXPECT_EQ(driver.finish(), 0) << driver.stderr_text();
  }
}

// The whole tree is walked once: a start that finds the marker of that walk sound and every entry
// directly in the data directory private checks nothing deeper; a missing or unsound marker, a loose
// entry at the top or a restore makes the next start walk the whole tree again.
TEST(PrivateDataTest, TheWholeWalkIsDoneOnceAndAgainWhenItsMarkerCannotBeTrusted) {
  UmaskScope usual_umask(022);
  TempDir root;
  const fs::path data_dir = data_dir_under(root);
  const fs::path marker = data_dir / "private-modes.done";
  const fs::path deep_folder = data_dir / "assets" / "documents" / "deep";
  const fs::path deep_file = deep_folder / "note.txt";
  const auto mode_of = [](const fs::path& path) { return fs::symlink_status(path).permissions(); };
  const auto start = [&] {
    IpcDriver driver(root.path());
    ok_of(driver.call("get_app_info", Json::object()));
    EXPECT_EQ(driver.finish(), 0) << driver.stderr_text();
  };
  {
    IpcDriver driver(root.path());
    ok_of(driver.call("complete_initial_setup", Json{{"input", setup_input()}}));
    EXPECT_EQ(driver.finish(), 0) << driver.stderr_text();
  }
  ASSERT_TRUE(fs::is_regular_file(marker));
  EXPECT_EQ(mode_of(marker), fs::perms(0600));

  // Loosens a folder and a file deep inside, below private folders.
  const auto loosen_deep = [&] {
    fs::create_directories(deep_folder);
    std::ofstream(deep_file) << "x";
    for (const fs::path& folder : {data_dir / "assets", data_dir / "assets" / "documents"}) {
      fs::permissions(folder, fs::perms(0700));
    }
    fs::permissions(deep_folder, fs::perms(0755));
    fs::permissions(deep_file, fs::perms(0644));
  };
  // A restore, then the deep entries loosened in what it put in place.
  const auto restore = [&] {
    IpcDriver driver(root.path());
    const Json login =
        ok_of(driver.call("login", Json{{"username", "admin"}, {"password", kAdminPassword}, {"rememberMe", false}}));
    const Json user{{"userId", login["user"]["id"]}};
    const fs::path archive = root / "out" / "a.tavrel-backup";
    fs::create_directories(archive.parent_path());
    fs::remove(archive);
    Json inspection;
    for (const char* command : {"create_backup", "inspect_backup"}) {
      driver.send_line(Json{{"id", "dialog"}, {"dialog", Json::array({archive.string()})}}.dump());
      ok_of(driver.wait_for("dialog"));
      inspection = ok_of(driver.call(command, user));
    }
    ok_of(driver.call("restore_backup", Json{{"userId", login["user"]["id"]}, {"token", inspection["token"]}}));
    EXPECT_FALSE(fs::exists(marker)) << "a restore leaves the marker of an earlier walk";
    loosen_deep();
    EXPECT_EQ(driver.finish(), 0) << driver.stderr_text();
  };
  struct Case {
    const char* change;  // made after the deep entries were loosened
    std::function<void()> before;
    bool walks;
  };
  const std::vector<Case> cases = {
      {"nothing", [] {}, false},
      {"the marker removed", [&] { fs::remove(marker); }, true},
      {"the marker open to others", [&] { fs::permissions(marker, fs::perms(0644)); }, true},
      {"the marker of other bytes", [&] { std::ofstream(marker, std::ios::trunc) << "done\n"; }, true},
      {"the marker a folder", [&] { fs::remove(marker); fs::create_directory(marker, data_dir); }, true},
      {"a loose folder at the top", [&] { fs::permissions(data_dir / "assets", fs::perms(0755)); }, true},
      {"a loose file at the top", [&] { fs::permissions(data_dir / "tavrel-orvanta.db", fs::perms(0644)); }, true},
      {"a restore", restore, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    loosen_deep();
    c.before();
    start();
    if (c.walks) {
      EXPECT_EQ(mode_of(deep_folder), fs::perms(0700));
      EXPECT_EQ(mode_of(deep_file), fs::perms(0600));
      expect_private(modes_under(data_dir));
    } else {
      // Nothing at the top changed since the last walk: the start left the deep entries alone.
      EXPECT_EQ(mode_of(deep_folder), fs::perms(0755));
      EXPECT_EQ(mode_of(deep_file), fs::perms(0644));
    }
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(marker)));
    EXPECT_EQ(mode_of(marker), fs::perms(0600));
    // The next case starts from a whole walk.
    fs::remove(marker);
    start();
  }
}

// Runs the driver as the current user, or as an unprivileged one when the test runs as root (the
// superuser can write any file, so a read-only file would prove nothing).
class ReadOnlySpellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() == 0) {
      run_as_ = test_support::RunAs{kUnprivileged, kUnprivileged};
      fs::create_directories(root_ / "data");
      // The build folder may be out of that user's reach (a clone in a folder of mode 0700): the
      // driver runs from a copy in the test's folder, which becomes that user's.
      program_ = root_ / "bin" / "tavrel-ipc";
      fs::create_directories(program_.parent_path());
      fs::copy_file(test_support::ipc_driver_path(), program_);
    }
  }

  test_support::DriverRun start(const std::string& input = R"({"id":1,"cmd":"get_app_info","args":{}})") {
    if (run_as_) {
      for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
        (void)::lchown(entry.path().c_str(), run_as_->uid, run_as_->gid);
      }
      (void)::chown(root_.path().c_str(), run_as_->uid, run_as_->gid);
    }
    return test_support::run_ipc_driver(root_.path(), input, {}, program_, run_as_);
  }

  TempDir root_;
  std::optional<test_support::RunAs> run_as_;
  fs::path program_ = test_support::ipc_driver_path();
};

TEST_F(ReadOnlySpellTest, AStartAfterTheDatabaseWasReadOnlyNeedsNoHandWork) {
  const fs::path database = test_support::data_dir_under(root_) / "tavrel-orvanta.db";
  const fs::path shm = database.string() + "-shm";
  const fs::path wal = database.string() + "-wal";
  auto first = start();
  if (first.exit_status == test_support::kRunAsRefused) GTEST_SKIP() << "cannot run the driver as an unprivileged user";
  ASSERT_EQ(first.exit_status, 0) << first.stderr_text;

  // The spell: the database is read-only; the start fails, and leaves its "-shm" and an empty
  // "-wal" with that mode.
  fs::permissions(database, fs::perms(0400));
  auto during = start();
  EXPECT_EQ(during.exit_status, 101);
  ASSERT_TRUE(fs::exists(shm));
  EXPECT_EQ(fs::status(shm).permissions() & fs::perms::owner_write, fs::perms::none);
  if (fs::exists(wal)) {
    EXPECT_EQ(fs::file_size(wal), 0u);
    EXPECT_EQ(fs::status(wal).permissions() & fs::perms::owner_write, fs::perms::none);
  }

  // The mode restored, the next start works without removing anything by hand.
  fs::permissions(database, fs::perms(0600));
  auto after = start();
  EXPECT_EQ(after.exit_status, 0) << after.stderr_text;
  ASSERT_EQ(after.answers.size(), 1u);
  EXPECT_TRUE(after.answers[0].contains("ok")) << after.answers[0].dump();

  // A "-shm" that cannot be removed either: the start-up line names it.
  fs::permissions(database, fs::perms(0400));
  EXPECT_EQ(start().exit_status, 101);
  fs::permissions(database, fs::perms(0600));
  ASSERT_TRUE(fs::exists(shm));
  fs::permissions(test_support::data_dir_under(root_), fs::perms(0500));
  auto stuck = start();
  fs::permissions(test_support::data_dir_under(root_), fs::perms(0700));
  EXPECT_EQ(stuck.exit_status, 101);
  EXPECT_NE(stuck.stderr_text.find(shm.string()), std::string::npos) << stuck.stderr_text;

  // A "-wal" that holds data is never removed: the start-up line names it.
  {
    std::ofstream(wal, std::ios::binary | std::ios::trunc) << "committed pages";
  }
  fs::permissions(wal, fs::perms(0400));
  fs::remove(shm);
  auto kept = start();
  EXPECT_EQ(kept.exit_status, 101);
  EXPECT_NE(kept.stderr_text.find(wal.string()), std::string::npos) << kept.stderr_text;
  EXPECT_EQ(fs::file_size(wal), 15u);
}

}  // namespace
}  // namespace tavrel
