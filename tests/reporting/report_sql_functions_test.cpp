// The decimal reader and writer behind the report sort key and the totals, and the two SQL
// functions report_sort and dashboard_sum as statements see them.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "database/sqlite.hpp"
#include "reporting/decimal_text.hpp"
#include "reporting/report_sql_functions.hpp"
#include "support/sql.hpp"

namespace tavrel::reporting {
namespace {

// Written with their own sign and digits so that each can be passed as a quoted SQL text, since a
// 128-bit value has no SQL literal.
constexpr const char* kMax = "170141183460469231731687303715884105727";   // 2^127 - 1
constexpr const char* kMin = "-170141183460469231731687303715884105728";  // -2^127
// One above kMax, so the reader must refuse it; it is also the sort key of zero, because
// report_sort shifts every value up by 2^127.
constexpr const char* kTwoTo127 = "170141183460469231731687303715884105728";
// The largest sort key, the one for kMax: 2^127 - 1 + 2^127. It has 39 digits, which sets the
// fixed width of every key.
constexpr const char* kTwoTo128Less1 = "340282366920938463463374607431768211455";

// The accepted text is one optional sign followed by one or more ASCII digits, with nothing before
// or after. The canonical form drops a plus sign, leading zeros and the sign of zero. Leading
// zeros do not count against the range, so a 51-character text worth 1 still reads.
TEST(DecimalText, ReadsOnlyTheGrammarAndWritesCanonicalText) {
  struct Case {
    const char* text;
    std::optional<std::string> canonical;  // nothing: refused
  };
  const std::vector<Case> cases = {
      {"0", "0"},       {"-0", "0"},       {"+0", "0"},        {"007", "7"},      {"+5", "5"},
      {"-10", "-10"},   {kMax, kMax},      {kMin, kMin},       {"", std::nullopt}, {"+", std::nullopt},
      {"-", std::nullopt}, {" 5", std::nullopt}, {"5 ", std::nullopt}, {"5.0", std::nullopt},
      {"1e3", std::nullopt}, {"--5", std::nullopt}, {"+-5", std::nullopt}, {"0x10", std::nullopt},
      {"\xd9\xa5", std::nullopt},  // an Arabic-Indic digit is no ASCII digit
      {kTwoTo127, std::nullopt},   // one above the largest value
      {"-170141183460469231731687303715884105729", std::nullopt},
      {"99999999999999999999999999999999999999999", std::nullopt},
      {"000000000000000000000000000000000000000000000000001", "1"},
  };
  for (const auto& c : cases) {
    const auto value = read_decimal_integer(c.text);
    ASSERT_EQ(value.has_value(), c.canonical.has_value()) << c.text;
    if (value) {
      EXPECT_EQ(write_decimal_integer(*value), *c.canonical) << c.text;
      // Reading the canonical text back must give the same value, so a written sum can be summed
      // or sorted again without loss.
      EXPECT_EQ(read_decimal_integer(write_decimal_integer(*value)), value) << c.text;
    }
  }
}

// checked_add gives nothing instead of wrapping when a result leaves the 128-bit range. A mixed
// sum can still land inside it: (2^127 - 1) + (-2^127) = -1.
TEST(DecimalText, AdditionRefusesToLeaveTheRange) {
  EXPECT_EQ(checked_add(kInt128Max, 0), kInt128Max);
  EXPECT_EQ(checked_add(kInt128Max, kInt128Min), static_cast<Int128>(-1));
  EXPECT_FALSE(checked_add(kInt128Max, 1).has_value());
  EXPECT_FALSE(checked_add(kInt128Min, -1).has_value());
}

// Evaluates one scalar expression on a connection with both functions registered; nothing when
// the statement fails.
class SqlFunctionsTest : public ::testing::Test {
 protected:
  // ASSERT inside SetUp stops the test before any case runs if either function fails to register.
  void SetUp() override {
    ASSERT_TRUE(register_report_sort(connection_).ok());
    ASSERT_TRUE(register_dashboard_sum(connection_).ok());
  }
  // A SQL NULL comes back as the text "NULL" and a failed statement as nothing, so a refused
  // argument can be told apart from a NULL result.
  std::optional<std::string> evaluate(const std::string& sql) {
    try {
      auto statement = connection_.prepare_uncached(sql);
      if (!statement.step()) return "<no row>";
      if (statement.is_null(0)) return "NULL";
      return statement.get_text(0);
    } catch (const database::SqliteError&) {
      return std::nullopt;
    }
  }
  database::Connection connection_ = test_support::open_memory_database();
};

// The key is the value plus 2^127, written as 39 zero-padded digits. For example 5 gives ...728 +
// 5 = ...733, and kMin gives 39 zeros. The integer 5 and the text '+5' give the same key.
TEST_F(SqlFunctionsTest, ReportSortGivesThirtyNineDigitsInNumericOrder) {
  struct Case {
    std::string argument;
    std::optional<std::string> key;
  };
  // A NULL argument, a real (even one with an integral value such as 5.0), a blob and any text
  // outside the grammar or the range all make the statement fail; none of them yields a NULL key.
  const std::vector<Case> cases = {
      {"0", kTwoTo127},
      {"-1", "170141183460469231731687303715884105727"},
      {"'+5'", "170141183460469231731687303715884105733"},
      {"5", "170141183460469231731687303715884105733"},
      {"'" + std::string(kMin) + "'", std::string(39, '0')},
      {"'" + std::string(kMax) + "'", kTwoTo128Less1},
      {"'" + std::string(kTwoTo127) + "'", std::nullopt},
      {"' 5'", std::nullopt},
      {"'5.0'", std::nullopt},
      {"''", std::nullopt},
      {"'-'", std::nullopt},
      {"NULL", std::nullopt},
      {"0.5", std::nullopt},
      {"5.0", std::nullopt},
      {"x'35'", std::nullopt},
      {"CAST(x'ff35' AS TEXT)", std::nullopt},
  };
  // The fixed width makes plain text comparison of the keys agree with numeric order, as the check
  // after the loop shows.
  for (const auto& c : cases) {
    EXPECT_EQ(evaluate("SELECT report_sort(" + c.argument + ")"), c.key) << c.argument;
  }
  // Byte order of the keys is numeric order: 9 before 10, -5 before 3, the extremes at the ends.
  EXPECT_EQ(evaluate("SELECT group_concat(column1, ',') FROM (SELECT column1 FROM (VALUES(10),(9),(3),(-5),('" +
                     std::string(kMax) + "'),('" + std::string(kMin) + "')) ORDER BY report_sort(column1))"),
            std::string(kMin) + ",-5,3,9,10," + kMax);
}

// The total is kept exactly in 128 bits, across both integer and decimal-text rows. NULL rows are
// skipped, and no rows or only NULL rows give "0" rather than NULL. For example,
// 9223372036854775807 + 9223372036854775807 + 2 = 18446744073709551616, which is past any 64-bit
// integer.
TEST_F(SqlFunctionsTest, DashboardSumAddsExactlyAndRefusesBadInputAndOverflow) {
  struct Case {
    std::string values;  // the rows of a VALUES list, or empty for no row
    std::optional<std::string> sum;
  };
  // A single real, a non-number text, an empty text, a blob or an overflow fails the whole
  // aggregate, not just that row.
  const std::vector<Case> cases = {
      {"(1),(NULL),('2'),('-10')", "-7"},
      {"", "0"},
      {"(NULL),(NULL)", "0"},
      {"('+0')", "0"},
      {"(9223372036854775807),(9223372036854775807),(2)", "18446744073709551616"},
      {"('" + std::string(kMax) + "'),('" + std::string(kMin) + "')", "-1"},
      {"('" + std::string(kMax) + "'),(0)", kMax},
      {"('" + std::string(kMax) + "'),(1)", std::nullopt},
      {"('" + std::string(kMin) + "'),(-1)", std::nullopt},
      {"(1),(0.5)", std::nullopt},
      {"(1),('a')", std::nullopt},
      {"(1),('')", std::nullopt},
      {"(x'31')", std::nullopt},
  };
  for (const auto& c : cases) {
    // The subquery that yields no row makes the aggregate run over zero rows.
    const std::string sql = c.values.empty() ? "SELECT dashboard_sum(1) FROM (SELECT 1 WHERE 0)"
                                             : "SELECT dashboard_sum(column1) FROM (VALUES" + c.values + ")";
    EXPECT_EQ(evaluate(sql), c.sum) << c.values;
  }
  // A sum is a text that can be summed or sorted again exactly.
  EXPECT_EQ(evaluate("SELECT typeof(dashboard_sum(column1)) FROM (VALUES(1))"), "text");
  // Group a sums to kMax and group b to -11, so the outer sum is kMax - 11 = ...716. The text
  // totals are read back as inputs.
  EXPECT_EQ(evaluate("SELECT dashboard_sum(s) FROM (SELECT dashboard_sum(column2) AS s FROM "
                     "(VALUES('a','" + std::string(kMax) + "'),('b','-5'),('b','-6')) GROUP BY column1)"),
            "170141183460469231731687303715884105716");
  // The sum -3 gives the key 2^127 - 3 = ...725.
  EXPECT_EQ(evaluate("SELECT report_sort(dashboard_sum(column1)) FROM (VALUES(-1),(-2))"),
            "170141183460469231731687303715884105725");
}

// The statement left mid-step keeps a function of the connection in use. Each refused registration
// maps to ServiceError::Database and prints one fixed line to standard error, without any SQLite
// detail.
TEST_F(SqlFunctionsTest, RegistrationRefusedWhileInUseWritesTheDatabaseLine) {
  // SQLite refuses to replace a registered function while a statement of the connection runs.
  auto running = connection_.prepare_uncached("SELECT report_sort(column1) FROM (VALUES(1),(2))");
  ASSERT_TRUE(running.step());
  // Standard error is captured so the exact printed lines can be compared.
  testing::internal::CaptureStderr();
  const auto sum = register_dashboard_sum(connection_);
  const auto sort = register_report_sort(connection_);
  const std::string printed = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(sum.ok());
  ASSERT_FALSE(sort.ok());
  EXPECT_EQ(sum.error(), ServiceError::Database);
  EXPECT_EQ(sort.error(), ServiceError::Database);
  EXPECT_EQ(printed, "Application database operation failed\nApplication database operation failed\n");
}

}  // namespace
}  // namespace tavrel::reporting
