#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "leave/leave_days.hpp"

namespace tavrel::leave {
namespace {

// The answer of a call as one text: the key, or "error: " and the error.
template <typename T>
std::string shown(const Result<T>& result, std::string (*show)(const T&)) {
  return result.ok() ? show(result.value()) : "error: " + result.error();
}
std::string key_text(const std::string& key) { return key; }
std::string days_text(const std::vector<std::string>& days) {
  std::string out;
  for (const std::string& day : days) out += (out.empty() ? "" : ",") + day;
  return "[" + out + "]";
}

TEST(LeaveDaysTest, NextDateKeyRollsOverMonthsYearsAndLeapDays) {
  struct Case {
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"2024-02-28", "2024-02-29"},
      {"2023-02-28", "2023-03-01"},
      {"1900-02-28", "1900-03-01"},
      {"2000-02-28", "2000-02-29"},
      {"2024-02-29", "2024-03-01"},
      {"2024-12-31", "2025-01-01"},
      {"2024-04-31", "2024-05-01"},
      {"2024-01-99", "2024-02-01"},
      {"2024-06-00", "2024-06-01"},
      {"2024-3-5", "2024-03-06"},
      {"+24-+1-+9", "0024-01-10"},
      {"0-1-1", "0000-01-02"},
      {"9999-12-31", "10000-01-01"},
      {"2147483647-12-31", "2147483648-01-01"},
      {"2024-05-2147483647", "2024-06-01"},
      {"2024-13-01", "error: LEAVE_INVALID_DATE_RANGE"},
      {"2024-00-01", "error: LEAVE_INVALID_DATE_RANGE"},
      {"2024-05", "error: LEAVE_INVALID_DATE_RANGE"},
      {"2024-05-01-02", "error: LEAVE_INVALID_DATE_RANGE"},
      {"", "error: LEAVE_INVALID_DATE_RANGE"},
      {"2024--05-01", "error: LEAVE_INVALID_DATE_RANGE"},
      {"2024-05-+", "error: LEAVE_INVALID_DATE_RANGE"},
      {"2024-05-1 ", "error: LEAVE_INVALID_DATE_RANGE"},
      {"2024-05-0x1", "error: LEAVE_INVALID_DATE_RANGE"},
      {"2147483648-01-01", "error: LEAVE_INVALID_DATE_RANGE"},
      {"2024-05-99999999999999999999", "error: LEAVE_INVALID_DATE_RANGE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(next_date_key(c.key), key_text), c.expected) << c.key;
  }
}

TEST(LeaveDaysTest, RequestDaysWalkFromFirstToLastDayAndAlwaysEnd) {
  struct Case {
    const char* start;
    const char* end;
    const char* expected;
  };
  const Case cases[] = {
      {"2024-02-27", "2024-03-01", "[2024-02-27,2024-02-28,2024-02-29,2024-03-01]"},
      {"2024-05-10", "2024-05-10", "[2024-05-10]"},
      {"2024-05-10", "2024-05-09", "[]"},
      {"2024-12-30", "2025-01-02", "[2024-12-30,2024-12-31,2025-01-01,2025-01-02]"},
      // The last day of the calendar ends the walk although the key after it sorts before it.
      {"9999-12-30", "9999-12-31", "[9999-12-30,9999-12-31]"},
      // A start past the year 9999 never reaches a ten-byte end: the walk stops at once.
      {"10000-01-01", "9999-12-31", "[10000-01-01]"},
      // An end that is not a strict date key cannot bound the walk.
      {"2024-03-01", "2024-3-5", "error: LEAVE_INVALID_DATE_RANGE"},
      {"2024-03-01", "2024-03-05x", "error: LEAVE_INVALID_DATE_RANGE"},
      {"2024-02-01", "2024-02-30", "error: LEAVE_INVALID_DATE_RANGE"},
      // A start the key reader refuses.
      {"2024-13-01", "2025-01-02", "error: LEAVE_INVALID_DATE_RANGE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(leave_request_days(c.start, c.end), days_text), c.expected) << c.start << " .. " << c.end;
  }
}

TEST(LeaveDaysTest, AWholeCenturyWalksEveryDayOnce) {
  const auto days = leave_request_days("1900-01-01", "1999-12-31");
  ASSERT_TRUE(days.ok());
  EXPECT_EQ(days->size(), 36524u);
  EXPECT_EQ(days->back(), "1999-12-31");
}

}  // namespace
}  // namespace tavrel::leave
