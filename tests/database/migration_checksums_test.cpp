/*
 * Pins the exact text of every embedded migration file by its SHA-256 digest. Each name and text
 * from migration_files is hashed with libsodium and hex-encoded into a map, and the whole map is
 * compared with released. So an edited, added, renamed or removed file fails the test until the
 * list here is updated.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/random.hpp"

namespace tavrel::database {
// Declared here, not taken from a header; returns the embedded migrations as pairs of file name
// and SQL text.
const std::vector<std::pair<std::string_view, std::string_view>>& migration_files();
}  // namespace tavrel::database

namespace tavrel::database {
namespace {

// Released migrations never change: stored databases, backup manifests and the schema comparison of
// restores rely on the exact text. A schema change is a new migration file with a higher number,
// added here with its digest.
TEST(MigrationChecksumsTest, EveryMigrationFileKeepsItsReleasedText) {
  // Keys are file names and values hex SHA-256 digests; the map must name exactly the embedded
  // files, gaps in the numbering included.
  const std::map<std::string, std::string> released = {
      {"001_initial_foundation.sql", "dbf852cf0a6fd81e2c097108dfd99d943891cd5573c06a535d42a073fa33dcc6"},
      {"002_auth_sessions.sql", "db8982788941be99d536f65b995fb6b902230a700d6df6d0b5dcd7a3e073abf9"},
      {"003_employee_management.sql", "390cab0a0fedadd1cad69e1faafbe55a1051be0167cdb631df31f56b85237a13"},
      {"004_phase3_permissions.sql", "0beb4ac57064c18bfd7e0762adca39621ed796c00854ef96ac0bfdfa3dcc5435"},
      {"005_architecture_hardening.sql", "9255dfa1fcab5875c43973cd1b583283d0fd9a700ee1c8f286fe215bf43bd0cb"},
      {"006_attendance_management.sql", "1196ac1b8e072415ffa683760e0f0e95a75b28423f2c3bf54b970d42930a949f"},
      {"007_leave_management.sql", "789a4891ce54d2313443a0544dac126364f0858b5fddbcfe51a7962ecedaacba"},
      {"008_leave_entitlement_perms.sql", "ee83a20b66286f87e6d163b214fda1563823f2d781677559e11985548c157fd6"},
      {"009_phase5_setup_permissions.sql", "bd253159669fb98acba4bdd12bc91d757260cddeb206d5d7c9333c7f7ea9cd7d"},
      {"012_attendance_record_setup.sql", "59772a631703c7595b40544299c27dd66aa7cc331fe2cc46b350f05fcd370a28"},
      {"014_dashboard.sql", "aeab881d2c2273b1b9870fb55931bfa7f60e0545c1c2043c9c98da7465f47214"},
      {"015_dashboard_contract_access.sql", "f04bba2ede7acffe3d2431207fc28c68c61c8a5253664c1ce72d1e6fa080bb9b"},
      {"016_reporting.sql", "5d07206e8af35e41ffb86616c4cfb780aadf6d5d5d40d575cc37da762d1c7ab0"},
      {"017_legacy_grant_repair.sql", "657ca2b1c1aab0c45b6e61b69b19b03966e7f7c41874ab70ba5171cb68a8204d"},
      {"019_account_recovery.sql", "827677aa2d35e5c5daf2f5553ec455b7c41d83f028e0c0dd9a2ecc7becfb1df3"},
      {"020_dynamic_rbac.sql", "490be75a67ae00136e1934187d165885def752b924b85c6ff5efbf24d6944c9f"},
      {"021_recovery_completion.sql", "5aa19efbfcd6c07b90d7d6c6eb8c7be36ebcc9027e32e606789b54e6d70c08bd"},
      {"022_protected_sessions.sql", "3b627829fe0e2ceeedd77b564b20817d31d221341337384a8aa02f231ad90b56"},
      {"023_vendor_recovery.sql", "e205f03585eb8574680f4537c0877d5fe90bcbd86502e96a713d5ead5fccf9b6"},
      {"024_bulk_import.sql", "5f8e1bb5fb0f68a6c04fb673c4843fb55efbc31cca7395d1d023ca66899ca16c"},
      {"025_personnel_catalog.sql", "06ecfa0decbbed260b80bf8412aa9b0ccac3534cfb0a73498e4a4faaec2c9060"},
      {"026_overtime.sql", "515a0b3927a8b8188984683ddb5440f8b1e9bfac22192543aeb3907d566e0777"},
  };
  // libsodium must be initialised before hashing; sodium_init returns a negative value only on
  // failure.
  ASSERT_GE(sodium_init(), 0);
  std::map<std::string, std::string> embedded;
  for (const auto& [name, text] : database::migration_files()) {
    // crypto_hash_sha256_BYTES is 32, giving 64 hex characters after encoding.
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // The comparison is on text, so the letter case produced by to_hex must match the lowercase
    // digests above.
    embedded.emplace(std::string(name), platform::to_hex(digest, sizeof digest));
  }
  // Map equality compares keys and values, so a missing, extra or changed file all fail here.
  EXPECT_EQ(embedded, released);
}

}  // namespace
}  // namespace tavrel::database
