// The trusted recovery clock: its sealed evidence, its advance and the recovery context.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/data_protection.hpp"
#include "access/recovery_clock.hpp"
#include "support/sql.hpp"
#include "support/temp_dir.hpp"

namespace tavrel::access {
namespace {

// The installation identifier that every piece of clock evidence in these tests is bound to.
const std::string kScope = "0f8e2d4c-1b3a-4c5d-8e9f-a0b1c2d3e4f5";

// Points the user's configuration folder (where the protection key lives) at a test folder.
class ConfigHome {
 public:
  // Saves any existing `XDG_CONFIG_HOME` before overriding it. An unset variable is recorded as an
  // empty optional, so the destructor can tell "unset" apart from "set to empty".
  explicit ConfigHome(const std::filesystem::path& folder) {
    if (const char* previous = std::getenv("XDG_CONFIG_HOME")) saved_ = previous;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  // Restores the saved value, or removes the variable if it had none, so one test's folder does
  // not leak into the next.
  ~ConfigHome() {
    if (saved_) {
      ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }

 private:
  std::optional<std::string> saved_;
};

class RecoveryClockTest : public ::testing::Test {
 protected:
  test_support::FreshDatabase fresh;
  // Declared after `fresh` so that `fresh.root` exists when it is built. It is destroyed first, so
  // the environment is restored before the database is torn down.
  ConfigHome config{fresh.root / "config"};

  // Seals text with the key under the overridden configuration folder. On failure the test is
  // marked failed and an empty string is returned.
  std::string sealed(const std::string& text) {
    auto blob = platform::protect(text);
    EXPECT_TRUE(blob.ok());
    return blob.ok() ? blob.value() : std::string();
  }
  // Reads the single clock row's evidence as bytes, giving an empty string when no row exists.
  std::string stored_evidence(database::Connection& connection) {
    auto select = connection.prepare("SELECT evidence FROM vendor_recovery_clock WHERE singleton=1");
    return select.step() ? select.get_blob(0) : std::string();
  }
};

TEST_F(RecoveryClockTest, EvidenceTimeParsing) {
  struct Case {
    std::string time_part;
    std::optional<std::int64_t> expected;
  };
  // The sealed text is `tavrel-clock-v1|<scope>|<time>`. The time must be a positive decimal with
  // an optional `+` and nothing after it, up to `INT64_MAX`. Zero, negatives, an empty field, a
  // trailing space or letter, and 2^63 all read as absent.
  const std::vector<Case> cases = {
      {"5", 5},       {"+5", 5},        {"1750000000", 1750000000}, {"0", std::nullopt},
      {"-5", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},   {"-", std::nullopt},
      {"5 ", std::nullopt}, {"5x", std::nullopt}, {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_clock_evidence(kScope, sealed("tavrel-clock-v1|" + kScope + "|" + c.time_part)), c.expected)
        << c.time_part;
  }
  auto written = write_clock_evidence(kScope, 42);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(read_clock_evidence(kScope, *written), 42);
  EXPECT_EQ(platform::unprotect(*written).value(), "tavrel-clock-v1|" + kScope + "|42");
  // A time of zero is refused when writing, matching the reader's rule that it be positive.
  EXPECT_FALSE(write_clock_evidence(kScope, 0).has_value());
  // Bound to the installation, to this user's key, and never read past 4096 bytes.
  EXPECT_FALSE(read_clock_evidence("11111111-2222-4333-8444-555555555555", *written).has_value());
  // Plain text in the right form, but not sealed, is refused.
  EXPECT_FALSE(read_clock_evidence(kScope, "tavrel-clock-v1|" + kScope + "|42").has_value());
  // The sealed bytes are padded to 4097 in total, one past the limit.
  EXPECT_FALSE(read_clock_evidence(kScope, *written + std::string(4097 - written->size(), 'x')).has_value());
  // The same text sealed with a key kept in a different folder does not read under this user's
  // key.
  auto other_user = platform::protect_with_key_folder(fresh.root / "elsewhere", "tavrel-clock-v1|" + kScope + "|42");
  ASSERT_TRUE(other_user.ok());
  EXPECT_FALSE(read_clock_evidence(kScope, other_user.value()).has_value());
}

TEST_F(RecoveryClockTest, AdvanceNeverRunsBackwards) {
  auto connection = fresh.connect();
  database::Connection& db = *connection;
  EXPECT_EQ(advance_recovery_clock(db, kScope, 1000).value(), 1000);
  EXPECT_EQ(read_clock_evidence(kScope, stored_evidence(db)), 1000);
  // An equal time is accepted, so the clock may stand still but not move back.
  EXPECT_EQ(advance_recovery_clock(db, kScope, 1000).value(), 1000);  // the same second passes

  const std::string before = stored_evidence(db);
  auto back = advance_recovery_clock(db, kScope, 999);
  ASSERT_FALSE(back.ok());
  EXPECT_EQ(back.error(), kRecoveryClock);
  // A refused step back leaves the stored evidence byte for byte unchanged.
  EXPECT_EQ(stored_evidence(db), before);

  EXPECT_EQ(advance_recovery_clock(db, kScope, 2000).value(), 2000);
  EXPECT_EQ(read_clock_evidence(kScope, stored_evidence(db)), 2000);
  // Each advance rewrites the one row; no new row is added.
  EXPECT_EQ(test_support::scalar_int(db, "SELECT count(*) FROM vendor_recovery_clock"), 1);

  // Another installation's evidence, damaged bytes, or a value that is not a BLOB.
  EXPECT_EQ(advance_recovery_clock(db, "11111111-2222-4333-8444-555555555555", 3000).error(), kRecoveryClock);
  // The evidence is replaced with bytes that do not unseal.
  db.exec("UPDATE vendor_recovery_clock SET evidence=x'00010203'");
  EXPECT_EQ(advance_recovery_clock(db, kScope, 3000).error(), kRecoveryClock);
  // A failed advance does not overwrite damaged evidence.
  EXPECT_EQ(stored_evidence(db), std::string("\x00\x01\x02\x03", 4));
  db.exec("UPDATE vendor_recovery_clock SET evidence='text'");
  // A TEXT value is a storage error rather than a clock error, unlike damaged BLOB bytes.
  EXPECT_EQ(advance_recovery_clock(db, kScope, 3000).error(), "AUTH_STORAGE");
}

TEST_F(RecoveryClockTest, ContextOpensInOrder) {
  // The identifier is passed as a successful result. The context carries it, the given time and
  // the decoded built-in vendor key.
  auto context = open_vendor_recovery_context(fresh.database, std::string(kScope), 5000);
  ASSERT_TRUE(context.ok()) << context.error();
  EXPECT_EQ(context->installation_id, kScope);
  EXPECT_EQ(context->now, 5000);
  EXPECT_EQ(context->vendor_key, decode_vendor_key(kBuiltInVendorPublicKey).value());

  // Without an installation identifier nothing is read or written.
  auto connection = fresh.connect();
  connection->exec("DELETE FROM vendor_recovery_clock");
  // A failed identifier result, passed where an identifier is expected.
  Result<std::string> missing = fail(std::string("RECOVERY_INVALID"));
  EXPECT_EQ(open_vendor_recovery_context(fresh.database, missing, 6000).error(), kRecoveryInvalid);
  // The deleted clock row is not recreated, showing that the identifier is checked before the
  // clock is touched.
  EXPECT_EQ(test_support::scalar_int(*connection, "SELECT count(*) FROM vendor_recovery_clock"), 0);
}

TEST(VendorKey, DecodesOnlyFortyFourCharactersToThirtyTwoBytes) {
  // A key must be 44 standard base64 characters with exactly one `=` at the end, decoding to 32
  // bytes whose spare bits are zero.
  const std::vector<std::pair<std::string, bool>> cases = {
      {kBuiltInVendorPublicKey, true},
      {std::string(kBuiltInVendorPublicKey).substr(0, 43), false},
      {std::string(kBuiltInVendorPublicKey) + "=", false},
      {std::string(43, 'A') + "A", false},  // 44 characters without padding are 33 bytes
      {std::string(42, 'A') + "A=", true},
      {std::string(42, 'A') + "B=", false},  // spare bits set
      {std::string(42, '-') + "A=", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(decode_vendor_key(text).ok(), ok) << text;
}

}  // namespace
}  // namespace tavrel::access
