// The native-file helpers: guarded reads, save-path checks, exclusive and atomic writes, upload
// checks and copies, and stored pictures as data URLs.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "files/atomic_write.hpp"
#include "files/file_errors.hpp"
#include "platform/file_system.hpp"
#include "files/image_data_url.hpp"
#include "files/native_files.hpp"
#include "platform/path_text.hpp"
#include "files/upload.hpp"
#include "platform/random.hpp"

namespace tavrel::files {
namespace {

namespace fs = std::filesystem;

// Each test works in a fresh folder under the system temporary directory, named with a random
// UUID, so tests never see each other's files.
class NativeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tavrel-nf-" + platform::new_uuid_v4());
    fs::create_directories(root_);
  }
  void TearDown() override {
    // Disarms first, so a fault a test left armed cannot hit the cleanup or the next test. Removal
    // errors are ignored.
    platform::disarm_file_faults();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::string path(const std::string& relative) const { return (root_ / relative).string(); }

  // Creates the missing parent folders, writes the bytes in binary mode and returns the absolute
  // path. An existing file is overwritten.
  std::string write(const std::string& relative, const std::string& bytes) const {
    const fs::path target = root_ / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out << bytes;
    return target.string();
  }

  // Reads the whole file in binary mode; an unreadable or missing file gives an empty string.
  static std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Every entry of a folder, so a test can see that nothing was left behind.
  std::vector<std::string> entries(const std::string& relative = "") const {
    std::vector<std::string> names;
    // Sorts the names so the comparison does not depend on the order the directory lists them in.
    for (const auto& entry : fs::directory_iterator(root_ / relative)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
};

// "ok" or the failure.
std::string text_of(const Status& status) { return status.ok() ? "ok" : status.error(); }
// `"ok"` drops the value; only the error text matters to these checks.
template <typename T>
std::string text_of(const Result<T>& result) {
  return result.ok() ? "ok" : result.error();
}
// The answer or the failure.
std::string answer_of(const Result<std::string>& result) { return result.ok() ? result.value() : result.error(); }

// ---- Error codes and path text ----

TEST(FileErrorsTest, MapsErrnoByClassAndDirection) {
  struct Case {
    int error;
    FileDirection direction;
    const char* expected;
  };
  // Busy errors map to `FILE_IN_USE` in both directions, and missing paths to `FILE_NOT_FOUND`.
  // `ENAMETOOLONG` and other errors fall to the read or write error of the given direction.
  const Case cases[] = {
      {EBUSY, FileDirection::Read, "FILE_IN_USE"},
      {ETXTBSY, FileDirection::Write, "FILE_IN_USE"},
      {EAGAIN, FileDirection::Read, "FILE_IN_USE"},
      {ENOENT, FileDirection::Read, "FILE_NOT_FOUND"},
      {ENOTDIR, FileDirection::Write, "FILE_NOT_FOUND"},
      {EACCES, FileDirection::Read, "FILE_PERMISSION_DENIED"},
      {EPERM, FileDirection::Write, "FILE_PERMISSION_DENIED"},
      {EEXIST, FileDirection::Write, "FILE_EXISTS"},
      {EINVAL, FileDirection::Read, "INVALID_PATH"},
      {ENAMETOOLONG, FileDirection::Read, "FILE_READ_ERROR"},
      {ENAMETOOLONG, FileDirection::Write, "FILE_WRITE_ERROR"},
      {EIO, FileDirection::Read, "FILE_READ_ERROR"},
      {ENOSPC, FileDirection::Write, "FILE_WRITE_ERROR"},
  };
  // The errno is printed on failure so the failing row can be found.
  for (const Case& c : cases) EXPECT_EQ(map_file_error(c.error, c.direction), c.expected) << c.error;
}

TEST(PathTextTest, FileNameAndExtension) {
  struct Case {
    const char* path;
    const char* parent;     // nullptr: no file name
    const char* name;
    const char* extension;  // nullptr: none
  };
  // Trailing `/` and `/.` are dropped and `//` collapses. A leading-dot name like `.png` has no
  // extension, while `..png` has `png` and `name.` has an empty one. `..`, `/` and the empty path
  // have no file name at all.
  const Case cases[] = {
      {"/a/b.csv", "/a", "b.csv", "csv"},
      {"/b.csv", "/", "b.csv", "csv"},
      {"/a/b.csv/", "/a", "b.csv", "csv"},
      {"/a/b.csv/.", "/a", "b.csv", "csv"},
      {"/a//b.tar.PDF", "/a", "b.tar.PDF", "PDF"},
      {"/a/.png", "/a", ".png", nullptr},
      {"/a/..png", "/a", "..png", "png"},
      {"/a/name.", "/a", "name.", ""},
      {"/a/plain", "/a", "plain", nullptr},
      {"/a/..", nullptr, nullptr, nullptr},
      {"/", nullptr, nullptr, nullptr},
      {"", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const auto split = platform::split_file_name(c.path);
    if (c.parent == nullptr) {
      EXPECT_FALSE(split.has_value()) << c.path;
      continue;
    }
    ASSERT_TRUE(split.has_value()) << c.path;
    EXPECT_EQ(split->parent, c.parent) << c.path;
    EXPECT_EQ(split->name, c.name) << c.path;
    const auto extension = platform::file_extension(split->name);
    if (c.extension == nullptr) {
      EXPECT_FALSE(extension.has_value()) << c.path;
    } else {
      EXPECT_EQ(extension.value_or("<none>"), c.extension) << c.path;
    }
  }
}

// Containment compares whole path components. `/d/app2` shares the text prefix of `/d/app` but is
// not inside it, and the root contains every path.
TEST(PathTextTest, ContainmentComparesWholeComponents) {
  EXPECT_TRUE(platform::is_same_or_inside("/d/app", "/d/app"));
  EXPECT_TRUE(platform::is_same_or_inside("/d/app/x", "/d/app"));
  EXPECT_FALSE(platform::is_same_or_inside("/d/app2", "/d/app"));
  EXPECT_FALSE(platform::is_same_or_inside("/d", "/d/app"));
  EXPECT_TRUE(platform::is_same_or_inside("/anything", "/"));
}

// ---- read_checked_file ----

TEST_F(NativeFilesTest, ReadCheckedFileRefusesBadPathsBeforeTouchingTheDisk) {
  // Regular files with allowed and disallowed extensions, a folder and a symlink named like
  // allowed files, and a FIFO.
  write("clock.csv", "x");
  write("clock.xlsx", "x");
  write("noext", "x");
  fs::create_directories(root_ / "folder.csv");
  fs::create_symlink(root_ / "clock.csv", root_ / "link.csv");
  ASSERT_EQ(mkfifo(path("pipe.csv").c_str(), 0600), 0);
  const std::vector<std::string> allowed = {"csv", "txt", "dat"};
  struct Case {
    std::string name;
    std::string path;
    std::string expected;
  };
  // An uppercase extension passes the check and only then fails as missing. A link, a folder or a
  // FIFO is refused as `INVALID_PATH` even with an allowed extension, as is a path containing NUL
  // or a colon.
  const std::vector<Case> cases = {
      {"capital extension passes", path("clock.CSV"), "FILE_NOT_FOUND"},  // checked, then missing
      {"relative", "clock.csv", "INVALID_PATH"},
      {"drive-like relative", "C:clock.csv", "INVALID_PATH"},
      {"colon in name", path("clock.csv:stream.csv"), "INVALID_PATH"},
      {"wrong extension", path("clock.xlsx"), "INVALID_PATH"},
      {"no extension", path("noext"), "INVALID_PATH"},
      {"missing", path("missing.txt"), "FILE_NOT_FOUND"},
      {"directory", path("folder.csv"), "INVALID_PATH"},
      {"symbolic link", path("link.csv"), "INVALID_PATH"},
      {"fifo", path("pipe.csv"), "INVALID_PATH"},
      {"nul byte", path("clock.csv") + std::string(1, '\0') + ".csv", "INVALID_PATH"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(read_checked_file(c.path, allowed, 100)), c.expected) << c.name;
  }
  auto read = read_checked_file(path("clock.csv"), allowed, 100);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), "x");
}

// The limit is inclusive: 16384 bytes under a limit of 16384 passes, 16385 does not. A limit of 0
// refuses the non-empty file.
TEST_F(NativeFilesTest, ReadCheckedFileLimitIsInclusive) {
  const std::string exact = write("exact.tavrel-recovery", std::string(16384, 'a'));
  const std::string over = write("over.tavrel-recovery", std::string(16385, 'a'));
  const std::vector<std::string> allowed = {"tavrel-recovery"};
  auto ok = read_checked_file(exact, allowed, 16384);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok.value().size(), 16384u);
  EXPECT_EQ(text_of(read_checked_file(over, allowed, 16384)), "FILE_TOO_LARGE");
  EXPECT_EQ(text_of(read_checked_file(exact, allowed, 0)), "FILE_TOO_LARGE");
}

// Whole files and capped reads, for sizes around one read buffer, from a regular file (read at
// its size) and from a pipe (read in steps).
TEST_F(NativeFilesTest, ReadUpToReadsWholeFilesAndStopsAtTheCap) {
  struct Case {
    std::size_t size;
    std::uint64_t cap;
  };
  // Sizes sit around a 65536-byte buffer. A cap of 0 must give empty text, and a cap far above the
  // size gives the whole file.
  const std::vector<Case> cases = {{0, 10},          {1, 1},           {65536, 65537}, {65537, 65537},
                                   {65537, 65536},   {200001, 1u << 30}, {200001, 199999}, {200001, 0}};
  // Ignores `SIGPIPE` so a writer whose reader stopped at the cap gets `EPIPE` instead of killing
  // the process. The old handler comes back at the end.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  for (const Case& c : cases) {
    std::string bytes(c.size, '\0');
    // A repeating 23-letter pattern, so a chunk read at the wrong offset changes the content.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
    // The expected text is the first `min(size, cap)` bytes. For example, 65537 bytes with a cap
    // of 65536 gives 65536 bytes.
    const std::string expected = bytes.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(c.size, c.cap)));
    const std::string label = std::to_string(c.size) + " bytes, cap " + std::to_string(c.cap);

    // Every case rewrites `read.bin`, so each read sees only this case's bytes.
    auto file = platform::open_file(write("read.bin", bytes), O_RDONLY);
    ASSERT_TRUE(file.ok());
    auto read = platform::read_up_to(file->get(), c.cap);
    ASSERT_TRUE(read.ok()) << label;
    EXPECT_EQ(*read, expected) << label;

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // A pipe holds 64 KiB: the writer runs beside the reader.
    std::thread writer([&] {
      (void)platform::write_all(ends[1], bytes);
      ::close(ends[1]);
    });
    // The same cap applies to a pipe, where the size is unknown and data arrives in steps.
    auto piped = platform::read_up_to(ends[0], c.cap);
    ::close(ends[0]);  // a writer stopped by the cap gets EPIPE and ends
    // Joined only after the read end is closed, so a writer still blocked on a full pipe is
    // released.
    writer.join();
    ASSERT_TRUE(piped.ok()) << label;
    EXPECT_EQ(*piped, expected) << label << " (pipe)";
  }
  std::signal(SIGPIPE, previous);
}

TEST_F(NativeFilesTest, ReadCheckedFileMapsReadFaults) {
  const std::string file = write("clock.dat", "0123456789");
  platform::ScopedFileFaults faults({.fail_at = 2, .error = EIO});  // 1: open, 2: first read
  EXPECT_EQ(text_of(read_checked_file(file, {"dat"}, 100)), "FILE_READ_ERROR");
}

TEST_F(NativeFilesTest, ReadCheckedFileReportsAFileHeldElsewhereAsInUse) {
  // A write lease held on the file makes every other open wait for it; the non-blocking open
  // reports that at once instead of hanging.
  const std::string file = write("held.csv", "x");
  // The lease holder is told of the attempt by SIGIO; here the holder is this very process.
  const auto previous = std::signal(SIGIO, SIG_IGN);
  // The lease holder here is this process's own descriptor.
  const int holder = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // Where the lease cannot be set, the test is skipped instead of failed.
  if (::fcntl(holder, F_SETLEASE, F_WRLCK) != 0) {
    ::close(holder);
    std::signal(SIGIO, previous);
    GTEST_SKIP() << "leases unavailable here";
  }
  EXPECT_EQ(text_of(read_checked_file(file, {"csv"}, 100)), "FILE_IN_USE");
  ::fcntl(holder, F_SETLEASE, F_UNLCK);
  ::close(holder);
  std::signal(SIGIO, previous);
  // Once the lease is released, the same read succeeds, showing the earlier answer came from the
  // lease.
  EXPECT_EQ(text_of(read_checked_file(file, {"csv"}, 100)), "ok");
}

TEST_F(NativeFilesTest, ReadCheckedFileReportsPermissionDenied) {
  // Root ignores permission bits, so the refusal cannot be produced there.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string file = write("secret.csv", "x");
  fs::permissions(file, fs::perms::none);
  EXPECT_EQ(text_of(read_checked_file(file, {"csv"}, 100)), "FILE_PERMISSION_DENIED");
}

// ---- read_text_file_utf16_aware ----

TEST_F(NativeFilesTest, TextReaderDecodesByteOrderMarks) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  // U+FFFD, the replacement character, in UTF-8.
  const std::string fffd = "\xEF\xBF\xBD";
  // Only a leading byte-order mark is dropped; one inside the text stays, in UTF-8 form. Bad
  // UTF-16 (an odd final byte, a lone surrogate) and bad UTF-8 become replacement characters: one
  // per invalid byte, one for a truncated sequence, three for an encoded surrogate. NUL, CR and LF
  // pass unchanged.
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"only little-endian mark", "\xFF\xFE", ""},
      {"only UTF-8 mark", "\xEF\xBB\xBF", ""},
      {"big-endian A", std::string("\xFE\xFF\x00\x41", 4), "A"},
      {"little-endian A", std::string("\xFF\xFE\x41\x00", 4), "A"},
      {"odd final byte", std::string("\xFF\xFE\x41\x00\x42", 5), "A" + fffd},
      {"lone high surrogate", std::string("\xFF\xFE\x00\xD8\x41\x00", 6), fffd + "A"},
      {"surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"inner mark kept", std::string("\xFF\xFE\x41\x00\xFF\xFE", 6), "A\xEF\xBB\xBF"},
      {"UTF-8 mark dropped", "\xEF\xBB\xBFid;time", "id;time"},
      {"UTF-8 inner mark kept", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
      {"invalid byte", "a\xFFz", "a" + fffd + "z"},
      {"truncated four-byte sequence", "\xF0\x9F\x98", fffd},
      {"encoded surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"NUL and line ends stay", std::string("a\0\r\n", 4), std::string("a\0\r\n", 4)},
  };
  for (const Case& c : cases) {
    const std::string file = write("export.txt", c.bytes);
    auto text = read_text_file_utf16_aware(file);
    ASSERT_TRUE(text.ok()) << c.name << ": " << text.error();
    EXPECT_EQ(text.value(), c.expected) << c.name;
    // Removed so each case starts without the previous file.
    fs::remove(file);
  }
}

// The list of allowed extensions is fixed and case-blind (`DAT` passes, `xlsx` does not), and
// `kTextFileLimitBytes` is inclusive.
TEST_F(NativeFilesTest, TextReaderKeepsItsFixedListAndLimit) {
  EXPECT_EQ(text_of(read_text_file_utf16_aware(write("a.xlsx", "x"))), "INVALID_PATH");
  EXPECT_TRUE(read_text_file_utf16_aware(write("b.DAT", "x")).ok());
  EXPECT_TRUE(read_text_file_utf16_aware(write("exact.csv", std::string(kTextFileLimitBytes, 'a'))).ok());
  EXPECT_EQ(text_of(read_text_file_utf16_aware(write("over.csv", std::string(kTextFileLimitBytes + 1, 'a')))),
            "FILE_TOO_LARGE");
}

// ---- validate_save_path and write_new_file ----

TEST_F(NativeFilesTest, ValidateSavePathCases) {
  // A data folder with a subfolder, a sibling whose name starts with the data folder's name, and a
  // link into the data folder.
  const std::string data_dir = path("data");
  fs::create_directories(data_dir + "/reports");
  fs::create_directories(path("data2"));
  fs::create_directories(path("out"));
  fs::create_symlink(data_dir, path("into-data"));
  write("out/taken.csv", "old");
  fs::create_directories(path("out/folder.csv"));
  struct Case {
    std::string name;
    std::string chosen;
    std::string expected;  // "ok" or a code
  };
  // The extension must match exactly, ignoring case, so `csvx` is refused. A save into, below, or
  // through a link into the data folder is refused; the sibling `data2` is not. An existing file
  // or folder gives `FILE_EXISTS`, and a missing folder gives `FILE_NOT_FOUND`.
  const std::vector<Case> cases = {
      {"plain", path("out/report.csv"), "ok"},
      {"capital extension", path("out/report.CSV"), "ok"},
      {"sibling of the data directory", path("data2/report.csv"), "ok"},
      {"relative", "out/report.csv", "INVALID_PATH"},
      {"wrong extension", path("out/report.txt"), "INVALID_PATH"},
      {"longer extension", path("out/report.csvx"), "INVALID_PATH"},
      {"no extension", path("out/report"), "INVALID_PATH"},
      {"colon", path("out/re:port.csv"), "INVALID_PATH"},
      {"missing folder", path("nowhere/report.csv"), "FILE_NOT_FOUND"},
      {"the data directory", path("data/report.csv"), "INVALID_PATH"},
      {"below the data directory", path("data/reports/report.csv"), "INVALID_PATH"},
      {"through a link", path("into-data/report.csv"), "INVALID_PATH"},
      {"existing file", path("out/taken.csv"), "FILE_EXISTS"},
      {"existing directory", path("out/folder.csv"), "FILE_EXISTS"},
      {"nul byte", path("out/a") + std::string(1, '\0') + ".csv", "INVALID_PATH"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(validate_save_path(data_dir, c.chosen, "csv")), c.expected) << c.name;
  }
  // The answer is the canonical parent folder plus the chosen name, so `out/../out` resolves to
  // `out`.
  auto chosen = validate_save_path(data_dir, path("out/../out/report.csv"), "csv");
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(chosen.value(), fs::canonical(path("out")).string() + "/report.csv");
  // Validating never changes an existing file.
  EXPECT_EQ(slurp(path("out/taken.csv")), "old");
}

TEST_F(NativeFilesTest, WriteNewFileCreatesExclusively) {
  // Empty content still creates a file of size 0.
  EXPECT_TRUE(write_new_file(path("empty.csv"), "").ok());
  EXPECT_TRUE(fs::exists(path("empty.csv")));
  EXPECT_EQ(fs::file_size(path("empty.csv")), 0u);

  const std::string taken = write("taken.csv", "keep me");
  EXPECT_EQ(text_of(write_new_file(taken, "new")), "FILE_EXISTS");
  EXPECT_EQ(slurp(taken), "keep me");

  // A dangling link is never followed to create its target.
  fs::create_symlink(path("target.csv"), path("dangling.csv"));
  // A dangling link counts as an existing file and is not followed, so its target is never
  // created.
  EXPECT_EQ(text_of(write_new_file(path("dangling.csv"), "x")), "FILE_EXISTS");
  EXPECT_FALSE(fs::exists(path("target.csv")));

  {
    // Each write accepts only part of the buffer, so full content shows that `write_new_file`
    // keeps writing until every byte is out.
    platform::ScopedFileFaults faults({.short_writes = true});
    EXPECT_TRUE(write_new_file(path("short.csv"), "written one byte at a time").ok());
  }
  EXPECT_EQ(slurp(path("short.csv")), "written one byte at a time");
}

TEST_F(NativeFilesTest, WriteNewFileLeavesNothingWhenAStepFails) {
  // Fail each step in turn (open, write, sync, …) until one run gets through untouched.
  const std::string content(100000, 'z');
  // Step n makes the nth file operation fail. The loop ends at the first step beyond the
  // operations actually used, where no fault fired.
  for (std::uint64_t step = 1;; ++step) {
    const std::string file = path("export-" + std::to_string(step) + ".csv");
    Status status;
    {
      platform::ScopedFileFaults faults({.fail_at = step, .error = ENOSPC});
      status = write_new_file(file, content);
      if (status.ok() && platform::file_operations_since_armed() < step) {
        EXPECT_EQ(slurp(file), content);
        // At least the open, a write and a sync come before a clean run.
        EXPECT_GT(step, 3u);
        break;
      }
    }
    if (status.ok()) {
      EXPECT_EQ(slurp(file), content) << step;  // the fault hit the optional folder sync
    } else {
      EXPECT_EQ(status.error(), "FILE_WRITE_ERROR") << step;
      // A failed write leaves no file at all, not even a partial one.
      EXPECT_FALSE(fs::exists(file)) << step;
    }
    // Stops the loop if the operation count never falls below the step.
    ASSERT_LT(step, 50u);
  }
}

// ---- write_file_atomically ----

TEST_F(NativeFilesTest, AtomicWriteReplacesOrRefuses) {
  // Replacing is the default. `NoReplace` refuses an existing target and leaves it untouched, and
  // `mode` applies to a newly created file.
  const std::string target = write("state.json", "old");
  ASSERT_TRUE(write_file_atomically(target, "new").ok());
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(text_of(write_file_atomically(target, "newer", {.replace = platform::ReplaceMode::NoReplace})),
            "FILE_EXISTS");
  EXPECT_EQ(slurp(target), "new");
  ASSERT_TRUE(
      write_file_atomically(path("fresh.json"), "x", {.replace = platform::ReplaceMode::NoReplace, .mode = 0600}).ok());
  // Masked with `all` so only permission bits are compared.
  EXPECT_EQ(fs::status(path("fresh.json")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // No temporary file is left next to the targets.
  EXPECT_EQ(entries(), (std::vector<std::string>{"fresh.json", "state.json"}));
}

TEST_F(NativeFilesTest, AtomicWriteKeepsTheOldFileWhenAnyStepFails) {
  const std::string target = write("journal.json", "old content");
  // The count of operations is read inside the scope, before the faults are disarmed.
  for (std::uint64_t step = 1;; ++step) {
    Status status;
    std::uint64_t used = 0;
    {
      platform::ScopedFileFaults faults({.fail_at = step, .error = EIO});
      status = write_file_atomically(target, "new content");
      used = platform::file_operations_since_armed();
    }
    if (used < step) {
      ASSERT_TRUE(status.ok());
      EXPECT_EQ(slurp(target), "new content");
      break;
    }
    ASSERT_FALSE(status.ok()) << step;
    EXPECT_EQ(status.error(), "FILE_WRITE_ERROR") << step;
    // Either the old file or (a failed folder sync after the rename) the whole new one; never a mixture.
    const std::string now = slurp(target);
    EXPECT_TRUE(now == "old content" || now == "new content") << step << ": " << now;
    EXPECT_EQ(entries(), std::vector<std::string>{"journal.json"}) << step;  // no temporary left
    // Restores the old content so the next step starts from the same file.
    ASSERT_TRUE(write_file_atomically(target, "old content").ok());
    ASSERT_LT(step, 50u);
  }
}

// ---- Upload checks and copies ----

TEST(UploadTest, SanitizeFileReference) {
  // Limit of 128 bytes, ASCII only, no trailing dot or space, no separators, no spaces, no colon.
  // Device names are refused whatever their case and any extensions, but `COM0`, `COM10`,
  // `CONSOLE`, `LPT` and `CON1` pass. `.` and `..` are refused. Every refusal gives the one
  // message.
  const struct {
    std::string value;
    bool accepted;
  } cases[] = {
      {"", false},
      {std::string(128, 'a'), true},
      {std::string(129, 'a'), false},
      {"\xC3\xA9", false},
      {"abc.", false},
      {"abc ", false},
      {".abc", true},
      {"a..b", true},
      {"a b", false},
      {"a/b", false},
      {"a\\b", false},
      {"c:x", false},
      {"con", false},
      {"CoN.txt", false},
      {"lpt9.x.y", false},
      {"aux", false},
      {"com1.tar.gz", false},
      {"COM0", true},
      {"COM10", true},
      {"CONSOLE", true},
      {"LPT", true},
      {"CON1", true},
      {".", false},
      {"..", false},
      {"3f0c8a52-6d1e-4a8b-9c1d-2e3f4a5b6c7d", true},
  };
  for (const auto& c : cases) {
    const Status status = sanitize_file_reference(c.value);
    EXPECT_EQ(status.ok(), c.accepted) << c.value;
    if (!status.ok()) {
      EXPECT_EQ(status.error(), "Référence de fichier invalide.");
    }
  }
}

TEST_F(NativeFilesTest, ValidateSourceFileCases) {
  // An uppercase image, files at and over `kMaxUploadBytes`, a double-extension document, and a
  // folder, link and FIFO named like images.
  write("photo.PNG", "p");
  write("exact.jpg", std::string(kMaxUploadBytes, 'j'));
  write("over.jpg", std::string(kMaxUploadBytes + 1, 'j'));
  write("report.tar.PDF", "d");
  write("letter.docx", "d");
  fs::create_directories(root_ / "folder.png");
  fs::create_symlink(root_ / "photo.PNG", root_ / "link.png");
  ASSERT_EQ(mkfifo(path("pipe.png").c_str(), 0600), 0);
  const std::string format = "Format de fichier non autorisé.";
  const std::string unavailable = "Fichier indisponible.";
  const std::string invalid = "Fichier invalide ou supérieur à 20 Mo.";
  struct Case {
    std::string name;
    std::string path;
    UploadKind kind;
    std::string expected;  // the extension or the message
  };
  // The answer is the lowercased last extension. The extension is checked before the file, so a
  // missing `gif` still fails on format. Links to files are accepted. Size is capped inclusively.
  // Folders and FIFOs are invalid, and a path containing NUL is unavailable.
  const std::vector<Case> cases = {
      {"capitals", path("photo.PNG"), UploadKind::Images, "png"},
      {"gif even when missing", path("photo.gif"), UploadKind::Images, format},
      {"bmp", path("photo.bmp"), UploadKind::Images, format},
      {"no extension", path("photo"), UploadKind::Images, format},
      {"dot file", path(".png"), UploadKind::Images, format},
      {"pdf is no image", path("report.tar.PDF"), UploadKind::Images, format},
      {"missing", path("missing.png"), UploadKind::Images, unavailable},
      {"folder", path("folder.png"), UploadKind::Images, invalid},
      {"fifo", path("pipe.png"), UploadKind::Images, invalid},
      {"exactly 20 MiB", path("exact.jpg"), UploadKind::Images, "jpg"},
      {"one byte more", path("over.jpg"), UploadKind::Images, invalid},
      {"link to a file", path("link.png"), UploadKind::Images, "png"},
      {"document pdf", path("report.tar.PDF"), UploadKind::Documents, "pdf"},
      {"document docx", path("letter.docx"), UploadKind::Documents, "docx"},
      {"nul byte", path("a") + std::string(1, '\0') + "b.png", UploadKind::Images, unavailable},
  };
  for (const Case& c : cases) {
    auto result = validate_source_file(c.path, c.kind);
    EXPECT_EQ(result.ok() ? result.value() : result.error(), c.expected) << c.name;
  }
}

TEST_F(NativeFilesTest, CopyUploadFileConfinesAndNeverReplaces) {
  const std::string root = path("app");
  fs::create_directories(root + "/assets");
  fs::create_directories(path("app2"));
  const std::string source = write("pick/photo.png", "PNGDATA");
  const std::string saved = "Impossible d\u2019enregistrer le fichier.";
  ASSERT_EQ(saved.size(), 38u);

  // Every refusal gives the same message: a missing target folder, a sibling of the root, an
  // existing target (left as it was) and a missing source.
  EXPECT_EQ(text_of(copy_upload_file(root, source, path("app/missing/x.png"))), saved);
  EXPECT_EQ(text_of(copy_upload_file(root, source, path("app2/x.png"))), saved);
  const std::string existing = write("app/assets/taken.png", "old");
  EXPECT_EQ(text_of(copy_upload_file(root, source, existing)), saved);
  EXPECT_EQ(slurp(existing), "old");
  EXPECT_EQ(text_of(copy_upload_file(root, path("pick/gone.png"), path("app/assets/gone.png"))), saved);
  EXPECT_FALSE(fs::exists(path("app/assets/gone.png")));

  // An oversized source and a FIFO source are refused with no target file left behind.
  const std::string huge = write("pick/huge.png", std::string(kMaxUploadBytes + 1, 'h'));
  EXPECT_EQ(text_of(copy_upload_file(root, huge, path("app/assets/huge.png"))), saved);
  EXPECT_FALSE(fs::exists(path("app/assets/huge.png")));

  ASSERT_EQ(mkfifo(path("pick/pipe.png").c_str(), 0600), 0);
  EXPECT_EQ(text_of(copy_upload_file(root, path("pick/pipe.png"), path("app/assets/pipe.png"))), saved);
  EXPECT_FALSE(fs::exists(path("app/assets/pipe.png")));

  // A link as the source is followed and its content copied. `keep()` leaves the copy in place
  // after the result is gone.
  fs::create_symlink(source, path("pick/link.png"));
  {
    auto copy = copy_upload_file(root, path("pick/link.png"), path("app/assets/linked.png"));
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ(slurp(path("app/assets/linked.png")), "PNGDATA");
    copy->keep();
  }
  EXPECT_TRUE(fs::exists(path("app/assets/linked.png")));

  // An empty source is allowed. A copy not kept is removed when its result goes out of scope.
  const std::string empty = write("pick/empty.png", "");
  {
    auto copy = copy_upload_file(root, empty, path("app/assets/empty.png"));
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ(copy->path(), path("app/assets/empty.png"));
    EXPECT_EQ(fs::file_size(copy->path()), 0u);
  }
  EXPECT_FALSE(fs::exists(path("app/assets/empty.png"))) << "an unkept copy is removed";
}

TEST_F(NativeFilesTest, CopyUploadFileRemovesThePartialCopyOnAnyFault) {
  const std::string root = path("app");
  fs::create_directories(root + "/assets");
  const std::string source = write("pick/logo.jpg", std::string(200000, 'L'));
  // Same fault walk as above. A copy is kept only if it succeeded, and a failed one must leave no
  // target.
  for (std::uint64_t step = 1;; ++step) {
    const std::string target = root + "/assets/logo-" + std::to_string(step) + ".jpg";
    std::uint64_t used = 0;
    bool ok = false;
    {
      platform::ScopedFileFaults faults({.fail_at = step, .error = EIO});
      auto copy = copy_upload_file(root, source, target);
      used = platform::file_operations_since_armed();
      ok = copy.ok();
      if (ok) copy->keep();
    }
    if (used < step) {
      ASSERT_TRUE(ok);
      EXPECT_EQ(slurp(target), std::string(200000, 'L'));
      break;
    }
    if (!ok) {
      EXPECT_FALSE(fs::exists(target)) << step;
    }
    ASSERT_LT(step, 50u);
  }
}

// ---- image_data_url ----

TEST_F(NativeFilesTest, ImageDataUrlCases) {
  const std::string data_dir = path("data");
  const std::string unavailable = "Image indisponible.";
  // No "assets" folder yet.
  write("data/loose.png", "x");
  // Without an `assets` folder, nothing is served, even a file directly in the data folder.
  EXPECT_EQ(text_of(image_data_url(data_dir, "loose.png")), unavailable);

  write("data/assets/empty.png", "");
  write("data/assets/photo.JPEG", "\xFF\xD8\xFF");
  write("data/assets/employees/e.png", "abc");
  write("data/assets/x.gif", "GIF");
  write("data/secret.png", "secret");
  write("elsewhere.png", "outside");
  fs::create_symlink(path("elsewhere.png"), path("data/assets/escape.png"));
  fs::create_directories(path("data/assets-old"));
  write("data/assets-old/sibling.png", "s");

  struct Case {
    std::string name;
    std::string stored;
    std::string expected;
  };
  // The empty file gives the prefix alone. Relative and absolute paths into `assets` give the same
  // answer, and the type comes from the extension regardless of case. Anything that resolves
  // outside `assets` (`..`, an absolute path elsewhere, a link out, the `assets-old` sibling) or
  // contains NUL is unavailable. `gif` and the folder itself fail on format.
  const std::vector<Case> cases = {
      {"empty png", "assets/empty.png", "data:image/png;base64,"},
      {"relative photo", "assets/employees/e.png", "data:image/png;base64,YWJj"},
      {"absolute logo", path("data/assets/employees/e.png"), "data:image/png;base64,YWJj"},
      {"jpeg", "assets/photo.JPEG", "data:image/jpeg;base64,/9j/"},
      {"gif inside assets", "assets/x.gif", "Format de fichier non autorisé."},
      {"missing file", "assets/gone.png", unavailable},
      {"climbing out", "../elsewhere.png", unavailable},
      {"climbing from assets", "assets/../secret.png", unavailable},
      {"absolute elsewhere", path("elsewhere.png"), unavailable},
      {"link leading out", "assets/escape.png", unavailable},
      {"sibling folder", "assets-old/sibling.png", unavailable},
      {"the folder itself", "assets", "Format de fichier non autorisé."},
      {"nul byte", std::string("assets/empty.png\0x", 18), unavailable},
  };
  for (const Case& c : cases) EXPECT_EQ(answer_of(image_data_url(data_dir, c.stored)), c.expected) << c.name;
}

}  // namespace
}  // namespace tavrel::files
