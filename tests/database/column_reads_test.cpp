/*
 * Checks the column readers: each read_* accepts one SQLite storage class, and read_int32 also a
 * range, and refuses anything else with a SqliteError. The optional readers map NULL to an empty
 * optional, and read_flag is true only for the integer 1. read_readable_rows and
 * for_each_readable_row step through a statement and leave out rows the reader refuses. An error
 * from a step, or from the code that keeps each value, still reaches the caller. Every case runs
 * against an in-memory connection.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/column_reads.hpp"

namespace tavrel::database {
namespace {

// A private in-memory database; nothing is written to disk and it disappears with the connection.
Connection open_memory() { return Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE); }

// What a reader made of column 0 of `SELECT <value>`, as text; "error" when it refused the value.
using Reader = std::function<std::string(const Statement&)>;

// Prepares "SELECT " plus the value, steps to its single row and runs the reader on column 0. A
// SqliteError must carry SQLITE_MISMATCH and is shown as "error". Any other exception propagates
// and fails the test.
std::string read_one(Connection& connection, const std::string& value, const Reader& reader) {
  auto statement = connection.prepare("SELECT " + value);
  EXPECT_TRUE(statement.step());
  try {
    return reader(statement);
  } catch (const SqliteError& error) {
    EXPECT_EQ(error.code(), SQLITE_MISMATCH);
    return "error";
  }
}

// Renders an optional read as text: "null" when empty, the text itself for strings, and
// std::to_string for integers.
template <typename T>
std::string shown(const std::optional<T>& value) {
  if (!value) return "null";
  if constexpr (std::is_same_v<T, std::string>) {
    return *value;
  } else {
    return std::to_string(*value);
  }
}

TEST(ColumnReadsTest, EachReaderTakesItsOwnStorageClassOnly) {
  // Each lambda turns a read into text so that every reader fits the one Reader type.
  const Reader int64 = [](const Statement& row) { return std::to_string(read_int64(row, 0)); };
  const Reader int32 = [](const Statement& row) { return std::to_string(read_int32(row, 0)); };
  const Reader optional_int32 = [](const Statement& row) { return shown(read_optional_int32(row, 0)); };
  const Reader flag = [](const Statement& row) { return std::string(read_flag(row, 0) ? "true" : "false"); };
  const Reader text = [](const Statement& row) { return read_text(row, 0); };
  const Reader optional_text = [](const Statement& row) { return shown(read_optional_text(row, 0)); };
  struct Case {
    const char* name;
    const Reader* reader;
    const char* value;
    const char* expected;
  };
  // Worked edges: total() always returns a real, so even the overflowed sum is refused by the
  // int64 reader. The int32 reader takes exactly the range -2147483648 to 2147483647. The flag
  // reader gives false for 2 and refuses the text '1'. Text digits such as '5' are never converted
  // into integers.
  const Case cases[] = {
      {"int64 integer", &int64, "9223372036854775807", "9223372036854775807"},
      {"int64 text digits", &int64, "'5'", "error"},
      {"int64 real", &int64, "5.0", "error"},
      {"int64 null", &int64, "NULL", "error"},
      {"int64 blob", &int64, "x'05'", "error"},
      {"int64 overflowed sum", &int64, "(SELECT total(v) FROM (SELECT 9223372036854775807 v UNION ALL SELECT 1))",
       "error"},
      {"int32 highest", &int32, "2147483647", "2147483647"},
      {"int32 lowest", &int32, "-2147483648", "-2147483648"},
      {"int32 above", &int32, "2147483648", "error"},
      {"int32 below", &int32, "-2147483649", "error"},
      {"int32 text", &int32, "'7'", "error"},
      {"optional int32 null", &optional_int32, "NULL", "null"},
      {"optional int32 value", &optional_int32, "-3", "-3"},
      {"optional int32 above", &optional_int32, "4294967296", "error"},
      {"optional int32 text", &optional_int32, "'x'", "error"},
      {"flag one", &flag, "1", "true"},
      {"flag other integer", &flag, "2", "false"},
      {"flag zero", &flag, "0", "false"},
      {"flag text one", &flag, "'1'", "error"},
      {"flag null", &flag, "NULL", "error"},
      {"text", &text, "'abc'", "abc"},
      {"text empty", &text, "''", ""},
      {"text integer", &text, "5", "error"},
      {"text null", &text, "NULL", "error"},
      {"text blob", &text, "x'61'", "error"},
      {"optional text null", &optional_text, "NULL", "null"},
      {"optional text value", &optional_text, "'a'", "a"},
      {"optional text real", &optional_text, "1.5", "error"},
  };
  // One connection serves every case; each statement is a read-only SELECT.
  Connection connection = open_memory();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_one(connection, c.value, *c.reader), c.expected);
  }
}

// Rows 'a', 2 (not a text), 'c', then a row whose computation fails (abs() of the lowest integer
// overflows), then 'e'.
constexpr const char* kMixedRows =
    "WITH v(n, x) AS (VALUES (1, 'a'), (2, 2), (3, 'c'), (4, NULL), (5, 'e')) "
    "SELECT CASE WHEN n = 4 THEN abs(-9223372036854775807 - 1) ELSE x END FROM v";

// Rows 2 (an integer) and NULL are refused by read_text and left out without an error, so only the
// three texts remain in order.
TEST(ColumnReadsTest, TheLenientWalkLeavesOutAnUnreadableRow) {
  Connection connection = open_memory();
  auto rows = connection.prepare("VALUES ('a'), (2), ('c'), (NULL), ('e')");
  const auto texts = read_readable_rows<std::vector<std::string>>(
      rows, [](const Statement& row) { return read_text(row, 0); });
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "c", "e"}));
}

// The rows kept before a failed step are never taken for the whole list: the step's error reaches
// the caller, whether the reader gives a value or fills one of its own.
TEST(ColumnReadsTest, AFailedStepOfTheLenientWalkReachesTheCaller) {
  Connection connection = open_memory();
  {
    // Row 4 of kMixedRows fails while the engine computes it, so the exception comes from the step
    // rather than from the reader. By then only 'a' and 'c' have been kept; row 2 was left out as
    // unreadable.
    auto rows = connection.prepare(kMixedRows);
    std::vector<std::string> kept;
    EXPECT_THROW(for_each_readable_row(
                     rows, [](const Statement& row) { return read_text(row, 0); },
                     [&kept](std::string text) { kept.push_back(std::move(text)); }),
                 SqliteError);
    EXPECT_EQ(kept, (std::vector<std::string>{"a", "c"}));
  }
  {
    // In this form the reader returns nothing and fills current, and the sink takes no argument.
    // The same rows are kept before the step error escapes.
    auto rows = connection.prepare(kMixedRows);
    std::string current;
    std::vector<std::string> kept;
    EXPECT_THROW(for_each_readable_row(
                     rows, [&current](const Statement& row) { current = read_text(row, 0); },
                     [&] { kept.push_back(current); }),
                 SqliteError);
    EXPECT_EQ(kept, (std::vector<std::string>{"a", "c"}));
  }
  // read_readable_rows must also throw here rather than return the partial list {"a", "c"}.
  auto rows = connection.prepare(kMixedRows);
  EXPECT_THROW(
      (void)read_readable_rows<std::vector<std::string>>(rows, [](const Statement& row) { return read_text(row, 0); }),
      SqliteError);
}

TEST(ColumnReadsTest, AFailureOfWhatKeepsTheRowsReachesTheCaller) {
  Connection connection = open_memory();
  auto rows = connection.prepare("VALUES ('a'), ('b')");
  int kept = 0;
  // The sink throws on the first row. The walk stops there and lets the exception out rather than
  // treating it as an unreadable row, so kept stays at 1.
  EXPECT_THROW(for_each_readable_row(
                   rows, [](const Statement& row) { return read_text(row, 0); },
                   [&kept](const std::string&) {
                     ++kept;
                     throw std::runtime_error("full");
                   }),
               std::runtime_error);
  EXPECT_EQ(kept, 1);
}

}  // namespace
}  // namespace tavrel::database
