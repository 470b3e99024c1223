/*
 * Exercises purge_legacy_web_storage, which removes the web view's "Local Storage" folder below a
 * per-application state root and then writes a marker file, so later runs leave storage alone.
 * Each test builds a tree inside its own mkdtemp folder, beside an "outside" folder of sentinel
 * files that links can point at. Success cases expect the storage gone and a valid marker. Every
 * refused case expects the fixed refusal text, untouched sentinels, surviving storage files and no
 * valid marker. A marker counts only as a regular, non-link file holding exactly kMarkerText.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "platform/legacy_web_storage.hpp"

namespace tavrel::platform {
namespace {

namespace fs = std::filesystem;

// Refusals are compared to this text by equality, so every unsafe case must produce exactly this
// message and no more specific one.
constexpr const char* kRefused = "Legacy storage cleanup refused an unsafe path.";
constexpr const char* kMarker = "legacy-auth-local-storage-purged-v1";
// 38 visible characters plus the line feed make 39 bytes, the size marker_valid requires; the "no
// final line feed" case writes the first 38 bytes to fall one short.
const std::string kMarkerText = "tavrel-local-storage-purge-v1-complete\n";

// Parent folders are created first, so setup lambdas can write deep paths in one call; "profile is
// a file" relies on this to put a file where a folder belongs.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A file that cannot be opened reads as an empty string, so a deleted sentinel makes
// outside_untouched return false instead of throwing.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A temporary folder holding the root (`state/com.tavrel.orvanta`) and a folder outside it that
// links may point to.
class LegacyWebStorageTest : public ::testing::Test {
 public:
  // The root itself is not created here, which lets the "fresh profile" case start with no root at
  // all.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tavrel-purge-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    root_ = base_ / "state" / "com.tavrel.orvanta";
    outside_ = base_ / "outside";
    fs::create_directories(outside_ / "inner");
    write_file(outside_ / "precious.txt", "keep me");
    write_file(outside_ / "inner" / "deep.txt", "keep me too");
  }
  void TearDown() override { fs::remove_all(base_); }

  // The folder the purge must remove; later checks also use it to prove it was left alone.
  fs::path storage() const { return root_ / "EBWebView" / "Default" / "Local Storage"; }

  // A local storage folder as the web view leaves it: files and a nested folder.
  void make_storage() const {
    // A nested folder with files, so the purge has to delete recursively; this log's content is
    // what refused cases check to prove nothing was deleted.
    write_file(storage() / "leveldb" / "000003.log", "session=secret");
    write_file(storage() / "leveldb" / "CURRENT", "MANIFEST-000001\n");
    write_file(storage() / "tavrel_localhost_0.localstorage", "token");
  }

  // The sentinels sit outside the root; they change or vanish only if the purge followed a link
  // out of it.
  bool outside_untouched() const {
    return read_file(outside_ / "precious.txt") == "keep me" && read_file(outside_ / "inner" / "deep.txt") == "keep me too";
  }

  bool marker_valid() const {
    const fs::path marker = root_ / kMarker;
    // symlink_status keeps a link to a valid marker from counting, and the size is checked before
    // the content is read.
    return fs::is_regular_file(fs::symlink_status(marker)) && fs::file_size(marker) == 39 && read_file(marker) == kMarkerText;
  }

  fs::path base_;
  fs::path root_;
  fs::path outside_;
};

// Each case must end with storage absent and a valid marker. A marker that is empty, short, of
// foreign content or prefixed by a byte-order mark counts as absent, so the purge runs again and
// rewrites it.
TEST_F(LegacyWebStorageTest, PurgesOnceAndWritesTheMarker) {
  struct Case {
    const char* name;
    std::function<void(LegacyWebStorageTest&)> setup;
  };
  const Case cases[] = {
      {"fresh profile without the root", [](LegacyWebStorageTest&) {}},
      {"root without the web view folder", [](LegacyWebStorageTest& t) { fs::create_directories(t.root_); }},
      {"profile without local storage", [](LegacyWebStorageTest& t) { fs::create_directories(t.root_ / "EBWebView" / "Default"); }},
      {"local storage and no marker", [](LegacyWebStorageTest& t) { t.make_storage(); }},
      {"marker without its final line feed",
       [](LegacyWebStorageTest& t) {
         t.make_storage();
         write_file(t.root_ / kMarker, kMarkerText.substr(0, 38));
       }},
      {"marker of the right size and other content",
       [](LegacyWebStorageTest& t) {
         t.make_storage();
         write_file(t.root_ / kMarker, std::string(39, 'x'));
       }},
      {"empty marker",
       [](LegacyWebStorageTest& t) {
         t.make_storage();
         write_file(t.root_ / kMarker, "");
       }},
      {"marker with a byte-order mark",
       [](LegacyWebStorageTest& t) {
         t.make_storage();
         write_file(t.root_ / kMarker, "\xEF\xBB\xBF" + kMarkerText);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Wiping the whole "state" folder keeps each case from seeing the tree of the one before.
    fs::remove_all(root_.parent_path());
    c.setup(*this);
    const Status status = purge_legacy_web_storage(root_);
    ASSERT_TRUE(status.ok()) << status.error();
    // symlink_status makes a link left at the storage path count as still existing, even a
    // dangling one.
    EXPECT_FALSE(fs::exists(fs::symlink_status(storage())));
    EXPECT_TRUE(marker_valid());
  }
}

// With a valid marker the call succeeds without touching anything; the link under "EBWebView" is
// not examined, so it does not lead to a refusal.
TEST_F(LegacyWebStorageTest, ValidMarkerLeavesEverythingAlone) {
  make_storage();
  write_file(root_ / kMarker, kMarkerText);
  // Even a link in the profile is not looked at once the purge is recorded.
  fs::create_directory_symlink(outside_, root_ / "EBWebView" / "Other");

  const Status status = purge_legacy_web_storage(root_);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(read_file(storage() / "leveldb" / "000003.log"), "session=secret");
  EXPECT_TRUE(marker_valid());
}

// Storage written after the first purge survives the second call, because the marker written by
// the first call stops the purge.
TEST_F(LegacyWebStorageTest, SecondStartFindsTheMarker) {
  make_storage();
  ASSERT_TRUE(purge_legacy_web_storage(root_).ok());
  write_file(storage() / "new.localstorage", "written by this run");
  ASSERT_TRUE(purge_legacy_web_storage(root_).ok());
  EXPECT_EQ(read_file(storage() / "new.localstorage"), "written by this run");
}

// "aa-link" sorts before the other storage entries and "zz-link" after them; since the log must
// survive either way, the purge has to check the whole tree before it deletes anything.
TEST_F(LegacyWebStorageTest, RefusesUnsafePathsBeforeDeletingAnything) {
  struct Case {
    const char* name;
    std::function<void(LegacyWebStorageTest&)> setup;
  };
  const Case cases[] = {
      {"web view folder is a link",
       [](LegacyWebStorageTest& t) {
         fs::create_directories(t.root_);
         fs::create_directory_symlink(t.outside_, t.root_ / "EBWebView");
       }},
      {"profile is a link",
       [](LegacyWebStorageTest& t) {
         fs::create_directories(t.root_ / "EBWebView");
         fs::create_directory_symlink(t.outside_, t.root_ / "EBWebView" / "Default");
       }},
      {"local storage is a link",
       [](LegacyWebStorageTest& t) {
         fs::create_directories(t.root_ / "EBWebView" / "Default");
         fs::create_directory_symlink(t.outside_, t.storage());
       }},
      {"dangling link at the local storage's place",
       [](LegacyWebStorageTest& t) {
         fs::create_directories(t.root_ / "EBWebView" / "Default");
         fs::create_symlink(t.base_ / "nowhere", t.storage());
       }},
      {"link to a folder inside local storage",
       [](LegacyWebStorageTest& t) {
         t.make_storage();
         fs::create_directory_symlink(t.outside_, t.storage() / "leveldb" / "zz-link");
       }},
      {"link to a file inside local storage",
       [](LegacyWebStorageTest& t) {
         t.make_storage();
         fs::create_symlink(t.outside_ / "precious.txt", t.storage() / "aa-link");
       }},
      {"profile is a file",
       [](LegacyWebStorageTest& t) { write_file(t.root_ / "EBWebView" / "Default", "not a folder"); }},
      {"local storage is a file", [](LegacyWebStorageTest& t) { write_file(t.storage(), "not a folder"); }},
      {"marker is a folder",
       [](LegacyWebStorageTest& t) {
         t.make_storage();
         fs::create_directories(t.root_ / kMarker);
       }},
      {"marker is a link to a valid marker",
       [](LegacyWebStorageTest& t) {
         t.make_storage();
         write_file(t.outside_ / "marker", kMarkerText);
         fs::create_symlink(t.outside_ / "marker", t.root_ / kMarker);
       }},
      {"root is a file", [](LegacyWebStorageTest& t) { write_file(t.root_, "not a folder"); }},
      {"root is a link",
       [](LegacyWebStorageTest& t) {
         fs::create_directories(t.root_.parent_path());
         fs::create_directory_symlink(t.outside_, t.root_);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_.parent_path());
    c.setup(*this);
    // Taken before the call and without following links, so the log is checked only when storage
    // was a real folder; in the link cases storage() leads into outside_, where no log exists.
    const bool had_storage = fs::is_directory(fs::symlink_status(storage()));

    const Status status = purge_legacy_web_storage(root_);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), kRefused);
    EXPECT_TRUE(outside_untouched());
    // For "marker is a link to a valid marker" this holds because marker_valid rejects links, even
    // though the file it points to is valid.
    EXPECT_FALSE(marker_valid());
    if (had_storage) {
      EXPECT_EQ(read_file(storage() / "leveldb" / "000003.log"), "session=secret");
    }
  }
}

// The relative root must be refused before any filesystem access, so nothing may appear under the
// working directory.
TEST_F(LegacyWebStorageTest, RefusesARelativeRootBeforeReadingIt) {
  const fs::path previous = fs::current_path();
  fs::create_directories(base_ / "cwd");
  fs::current_path(base_ / "cwd");
  const Status status = purge_legacy_web_storage("state/com.tavrel.orvanta");
  // The working directory is restored before any assertion, so a failed ASSERT cannot leave the
  // process inside a folder TearDown deletes.
  fs::current_path(previous);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), kRefused);
  EXPECT_FALSE(fs::exists(base_ / "cwd" / "state"));
}

// The link above the root is resolved normally, so the storage under the real folder is removed
// and the marker is written there.
TEST_F(LegacyWebStorageTest, WorksThroughALinkAboveTheRoot) {
  // Only the root and what lies below it must be real folders; a linked home folder is fine.
  fs::create_directories(base_ / "real-state");
  fs::create_directory_symlink(base_ / "real-state", base_ / "linked-state");
  const fs::path root = base_ / "linked-state" / "com.tavrel.orvanta";
  write_file(root / "EBWebView" / "Default" / "Local Storage" / "x", "x");

  const Status status = purge_legacy_web_storage(root);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_FALSE(fs::exists(base_ / "real-state" / "com.tavrel.orvanta" / "EBWebView" / "Default" / "Local Storage"));
  EXPECT_EQ(read_file(base_ / "real-state" / "com.tavrel.orvanta" / kMarker), kMarkerText);
}

}  // namespace
}  // namespace tavrel::platform
