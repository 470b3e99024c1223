// The member path rule, the manifest's text (written compactly, read strictly) and its time form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/archive_format.hpp"
#include "backup/manifest.hpp"

namespace tavrel::backup {
namespace {

// One row of the path table: the path and whether validate_managed_path must accept it; a refused
// row must also give BackupError::Invalid.
struct PathCase {
  std::string path;
  bool managed_ok;
};

TEST(ArchivePaths, ManagedPathRule) {
  // The 128-byte component is accepted and the 129-byte one refused, so 128 bytes is the longest
  // component the managed rule lets through.
  const std::string c128(128, 'c');
  const std::string c129(129, 'c');
  // "assets/" + 505 bytes in components of at most 128 bytes = 512 bytes.
  const std::string p512 = "assets/" + std::string(128, 'a') + "/" + std::string(128, 'b') + "/" +
                           std::string(128, 'c') + "/" + std::string(118, 'd');
  // If the pieces stopped summing to 512, the pair p512 and p512 + "d" would no longer sit on the
  // 512-byte total limit, so the test stops here.
  ASSERT_EQ(p512.size(), 512u);
  // Accepted rows need the top folder "assets" or "reports" written exactly in lower case, let
  // non-ASCII UTF-8 through and take COM0 and LPT0 as ordinary names. Refused rows cover device
  // names in any case and with any extension, superscript digits, trailing dots or spaces, empty,
  // dot and dot-dot components, leading or trailing slashes, backslashes, colons, wildcard
  // characters, control bytes, bytes that are not UTF-8 and the empty path.
  const std::vector<PathCase> cases = {
      {"assets/photo.jpg", true},
      {"reports/export.csv", true},
      {"assets/COM0.png", true},
      {"assets/LPT0", true},
      {"assets/photos/éléonore.png", true},
      {p512, true},
      {"assets/" + c128, true},
      {"assets/con.txt", false},
      {"assets/CON", false},
      {"assets/Aux.tar.gz", false},
      {"assets/conın$", false},  // dotless i upper-cases to I: CONIN$
      {"assets/LPT¹", false},
      {"assets/com³.png", false},
      {"assets/photo.", false},
      {"assets/photo ", false},
      {"assets//x", false},
      {"/assets/x", false},
      {"assets/x/", false},
      {"assets\\x", false},
      {"assets/c:x", false},
      {"assets/../x", false},
      {"assets/./x", false},
      {"assets/a?b", false},
      {"assets/a*b", false},
      {"assets/a<b", false},
      {"report/x", false},
      {"assets", false},
      {"Assets/x", false},
      {p512 + "d", false},
      {"assets/" + c129, false},
      {"assets/a\x01" "b", false},
      {"assets/a\xC2\x85" "b", false},  // U+0085, a C1 control
      {"assets/a\xFF" "b", false},      // not UTF-8
      {"", false},
  };
  for (const PathCase& c : cases) {
    // A refused path is validated a second time to check that the error code is Invalid and not
    // some other BackupError.
    EXPECT_EQ(validate_managed_path(c.path).ok(), c.managed_ok) << c.path;
    if (!c.managed_ok) {
      auto refused = validate_managed_path(c.path);
      EXPECT_EQ(refused.error(), BackupError::Invalid) << c.path;
    }
  }
  // The archive rule alone admits other top folders.
  EXPECT_TRUE(validate_archive_path("database/tavrel-orvanta.db").ok());
  // A top-level member name such as the manifest's passes the archive rule, though it lies under
  // no managed folder.
  EXPECT_TRUE(validate_archive_path("manifest.json").ok());
  // A trailing slash, the form a directory member's name takes, is refused by the archive rule
  // too.
  EXPECT_FALSE(validate_archive_path("manifest.json/").ok());
}

// The totals agree with the entries: total_files 2 counts the database and the one file, and
// total_bytes 4105 is 4096 + 9. Each digest is 64 lower-case hex characters, and the company holds
// a double quote and a non-ASCII letter to exercise escaping.
Manifest sample_manifest() {
  Manifest manifest;
  manifest.backup_version = 1;
  manifest.product_id = "tavrel-orvanta";
  manifest.backup_id = "0f8a4c2e-6b1d-4e7a-9c3b-2d5e8f1a7b4c";
  manifest.created_at = "2026-03-14T09:26:53.589+00:00";
  manifest.app_version = "1.0.0";
  manifest.schema_migrations = {"001_initial_foundation", "002_auth_sessions"};
  manifest.company = "Société \"Atlas\"";
  manifest.backup_type = "FULL";
  manifest.platform = "windows";
  manifest.database = {"database/tavrel-orvanta.db", 4096, std::string(64, 'a')};
  manifest.files = {{"assets/logo.png", 9, std::string(64, 'b')}};
  manifest.total_files = 2;
  manifest.total_bytes = 4105;
  return manifest;
}

constexpr const char* kSampleText =
    R"({"backup_version":1,"product_id":"tavrel-orvanta","backup_id":"0f8a4c2e-6b1d-4e7a-9c3b-2d5e8f1a7b4c",)"
    R"("created_at":"2026-03-14T09:26:53.589+00:00","app_version":"1.0.0",)"
    R"("schema_migrations":["001_initial_foundation","002_auth_sessions"],"company":"Société \"Atlas\"",)"
    R"("backup_type":"FULL","platform":"windows","database":{"path":"database/tavrel-orvanta.db","size":4096,)"
    R"("sha256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},)"
    R"("files":[{"path":"assets/logo.png","size":9,"sha256":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"}],)"
    R"("total_files":2,"total_bytes":4105})";

// Writing, reading and writing again must give the same bytes, so read_manifest keeps every field
// that write_manifest emits.
TEST(Manifest, WrittenCompactlyInKeyOrderAndReadBack) {
  auto text = write_manifest(sample_manifest());
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, kSampleText);
  auto read = read_manifest(*text);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(write_manifest(*read).value(), kSampleText);
}

// The writer checks text fields for UTF-8 rather than copying the byte through, and reports the
// failure as Invalid.
TEST(Manifest, TextThatIsNotUtf8CannotBeWritten) {
  Manifest manifest = sample_manifest();
  manifest.company = "\xFF";
  auto text = write_manifest(manifest);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), BackupError::Invalid);
}

// Only the first occurrence is replaced; the expectation names the fragment, so a sample change
// that breaks a case is reported under that fragment.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(Manifest, StrictReading) {
  const std::string sample = kSampleText;
  struct Case {
    std::string name;
    std::string text;
    bool ok;
  };
  // Accepted: whitespace before or after the object, keys in another order, and a size of
  // 18446744073709551615 (2^64 - 1). Refused: missing, repeated and unknown keys at the top level
  // and inside a file entry, anything after the object, numbers with a fraction, exponent or minus
  // sign (even -0), sizes beyond 64 bits, a version beyond 32 bits, values of the wrong type, a
  // byte-order mark, a top level that is not an object, and empty or cut-short text.
  const std::vector<Case> cases = {
      {"trailing whitespace", sample + " \t\r\n", true},
      {"keys in another order", replaced(sample, R"({"backup_version":1,"product_id":"tavrel-orvanta",)",
                                         R"({"product_id":"tavrel-orvanta","backup_version":1,)"),
       true},
      {"leading whitespace", " " + sample, true},
      {"missing key", replaced(sample, R"("platform":"windows",)", ""), false},
      {"repeated key", replaced(sample, R"("platform":"windows",)", R"("platform":"windows","platform":"windows",)"),
       false},
      {"unknown key", replaced(sample, R"("platform":"windows",)", R"("platform":"windows","extra":1,)"), false},
      {"unknown entry key", replaced(sample, R"("size":9,)", R"("size":9,"mode":420,)"), false},
      {"missing entry key", replaced(sample, R"("size":9,)", ""), false},
      {"trailing text", sample + "x", false},
      {"a second value", sample + "{}", false},
      {"fractional size", replaced(sample, R"("size":9,)", R"("size":9.0,)"), false},
      {"exponent size", replaced(sample, R"("size":9,)", R"("size":9e0,)"), false},
      {"negative size", replaced(sample, R"("size":9,)", R"("size":-9,)"), false},
      {"negative zero", replaced(sample, R"("total_files":2,)", R"("total_files":-0,)"), false},
      {"size beyond 64 bits", replaced(sample, R"("size":9,)", R"("size":18446744073709551616,)"), false},
      {"largest 64-bit size", replaced(sample, R"("size":9,)", R"("size":18446744073709551615,)"), true},
      {"version beyond 32 bits", replaced(sample, R"("backup_version":1,)", R"("backup_version":4294967296,)"),
       false},
      {"size as text", replaced(sample, R"("size":9,)", R"("size":"9",)"), false},
      {"null company", replaced(sample, R"("company":"Société \"Atlas\"",)", R"("company":null,)"), false},
      {"version as text", replaced(sample, R"("002_auth_sessions"])", R"(2])"), false},
      {"files not an array", replaced(sample, R"("files":[)", R"("files":{"a":)"), false},
      {"byte-order mark", "\xEF\xBB\xBF" + sample, false},
      {"not an object", "[]", false},
      {"empty", "", false},
      {"cut short", sample.substr(0, sample.size() - 1), false},
      {"deep nesting", replaced(sample, R"("company":"Société \"Atlas\"",)", R"("company":[[[[1]]]],)"), false},
  };
  // Every refused text must give Invalid, whatever the reason, so malformed input never surfaces
  // as another error code.
  for (const Case& c : cases) {
    auto read = read_manifest(c.text);
    EXPECT_EQ(read.ok(), c.ok) << c.name;
    if (!read.ok()) {
      EXPECT_EQ(read.error(), BackupError::Invalid) << c.name;
    }
  }
}

TEST(Manifest, CreationTimeForms) {
  // Accepted forms show which RFC 3339 rules the checker keeps: the fraction is optional and may
  // have nine digits, T and Z may be lower case, a space may stand for T, second 60 is allowed and
  // offsets need not be whole hours. Refused forms lack an offset, name a day or month that does
  // not exist, use hour 24, have a dot with no digits, write the offset without a colon or use
  // another separator.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"2026-03-14T09:26:53+00:00", true},
      {"2026-03-14T09:26:53.589+00:00", true},
      {"2026-03-14t09:26:53.123456789Z", true},
      {"2026-03-14 09:26:53z", true},
      {"2024-02-29T23:59:60-11:30", true},
      {"2026-03-14T09:26:53", false},
      {"2026-02-29T09:26:53Z", false},
      {"2026-13-14T09:26:53Z", false},
      {"2026-03-14T24:00:00Z", false},
      {"2026-03-14T09:26:53.Z", false},
      {"2026-03-14T09:26:53+0000", false},
      {"2026-03-14X09:26:53Z", false},
      {"", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(is_rfc3339_date_time(text), ok) << text;
}

}  // namespace
}  // namespace tavrel::backup
