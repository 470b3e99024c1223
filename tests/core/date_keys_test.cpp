/*
 * Checks that is_valid_date_key and parse_date_key agree on what a date key is, in three ways: a
 * fixed table of texts with expected verdicts, every day of 2024 formatted and read back, and a
 * byte-by-byte comparison with a reference built on the date library's parse and format. The table
 * shows that parse_date_key accepts a well-formed key whose year lies before 1900, such as
 * 1899-12-31 or 0000-01-01, while is_valid_date_key refuses it. Validity is therefore the parsed
 * form plus a year range, not a separate rule.
 */
#include <date/date.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/date_keys.hpp"

namespace tavrel::core {
namespace {

// Plain numbers to compare against the chrono fields, so a table row can name a date without
// building a year_month_day.
struct Expected {
  int year;
  unsigned month;
  unsigned day;
};

TEST(DateKeysTest, ValidityAndParsingAgreeOnFormAndCalendar) {
  struct Case {
    std::string text;
    bool valid;
    std::optional<Expected> parsed;
  };
  // 1900-02-29 fails on the calendar because 1900 is divisible by 100 but not 400, while
  // 2000-02-29 passes. Rows such as 2024-1-05 fail on form alone, since each field must have its
  // full width.
  const Case cases[] = {
      {"2024-02-29", true, Expected{2024, 2, 29}},
      {"2023-02-29", false, std::nullopt},
      {"1900-02-29", false, std::nullopt},
      {"2000-02-29", true, Expected{2000, 2, 29}},
      {"1900-01-01", true, Expected{1900, 1, 1}},
      {"1899-12-31", false, Expected{1899, 12, 31}},
      {"0000-02-29", false, Expected{0, 2, 29}},
      {"0000-01-01", false, Expected{0, 1, 1}},
      {"2024-04-31", false, std::nullopt},
      {"2024-00-10", false, std::nullopt},
      {"2024-13-01", false, std::nullopt},
      {"2024-01-00", false, std::nullopt},
      {"2024-01-32", false, std::nullopt},
      {"2024-1-05", false, std::nullopt},
      {"2024-01-5 ", false, std::nullopt},
      {" 999-01-01", false, std::nullopt},
      {"+999-01-01", false, std::nullopt},
      {"2024/01/05", false, std::nullopt},
      {"2024-01-05x", false, std::nullopt},
      {"", false, std::nullopt},
      {"9999-12-31", true, Expected{9999, 12, 31}},
      {"2025-12-31", true, Expected{2025, 12, 31}},
      {"2025-11-31", false, std::nullopt},
      {"\xd9\xa2\xd9\xa0\xd9\xa2\xd9\xa4-01-05", false, std::nullopt},  // Arabic-Indic digits
      {std::string("2024-01-0") + '\0', false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_valid_date_key(c.text), c.valid);
    const auto parsed = parse_date_key(c.text);
    // ASSERT rather than EXPECT, so a mismatch stops before c.parsed is dereferenced below.
    ASSERT_EQ(parsed.has_value(), c.parsed.has_value());
    if (parsed) {
      EXPECT_EQ(static_cast<int>(parsed->year()), c.parsed->year);
      EXPECT_EQ(static_cast<unsigned>(parsed->month()), c.parsed->month);
      EXPECT_EQ(static_cast<unsigned>(parsed->day()), c.parsed->day);
    }
  }
}

TEST(DateKeysTest, EveryDayOfALeapYearRoundTrips) {
  // Stepping one day at a time from 2024-01-01 up to, but not including, 2025-01-01 visits every
  // day of the leap year, 29 February included.
  const std::chrono::sys_days first = std::chrono::year{2024} / 1 / 1;
  int days = 0;
  for (std::chrono::sys_days day = first; day < std::chrono::sys_days{std::chrono::year{2025} / 1 / 1};
       day += std::chrono::days{1}) {
    const std::chrono::year_month_day ymd{day};
    char text[32];
    // %04d and %02u give the zero-padded fixed-width form of a key; for example, the 60th day
    // comes out as "2024-02-29".
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    ASSERT_TRUE(is_valid_date_key(text)) << text;
    // The optional result is compared with the year_month_day, so both presence and value must
    // match.
    ASSERT_EQ(parse_date_key(text), ymd) << text;
    ++days;
  }
  EXPECT_EQ(days, 366);
}

// The definition of an accepted key: parsed with "%Y-%m-%d" and formatted back byte for byte.
// (GCC's optimiser reports a false "maybe uninitialized" inside date::parse.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
std::optional<std::chrono::year_month_day> reference_parse(const std::string& text) {
  // A formatted %Y-%m-%d date with a four-digit year is exactly ten bytes, so any other length is
  // refused before parsing.
  if (text.size() != 10) return std::nullopt;
  std::istringstream input(text);
  // The classic locale keeps the parse independent of whatever global locale the test process runs
  // under.
  input.imbue(std::locale::classic());
  date::year_month_day parsed{};
  input >> date::parse("%Y-%m-%d", parsed);
  // Formatting back and comparing bytes rejects any text the parse read in a form other than the
  // zero-padded canonical one.
  if (input.fail() || !parsed.ok() || date::format("%Y-%m-%d", parsed) != text) return std::nullopt;
  return std::chrono::year_month_day{std::chrono::year{static_cast<int>(parsed.year())},
                                     std::chrono::month{static_cast<unsigned>(parsed.month())},
                                     std::chrono::day{static_cast<unsigned>(parsed.day())}};
}
#pragma GCC diagnostic pop

TEST(DateKeysTest, AgreesWithParsingAndFormattingBack) {
  // Every one-byte change of a few keys at every position, with bytes that parsers treat specially.
  const std::vector<std::string> seeds = {"2024-02-29", "0000-01-01", "1900-12-31", "9999-12-31", "2023-06-30"};
  // The NUL is appended separately because building a std::string from a literal stops at the
  // first NUL. The list holds 20 bytes in all.
  const std::string bytes = std::string("0123456789-+ /.:T\x7f\xd9") + std::string(1, '\0');
  int checked = 0;
  for (const std::string& seed : seeds) {
    for (std::size_t position = 0; position < seed.size(); ++position) {
      for (const char byte : bytes) {
        std::string text = seed;
        text[position] = byte;
        ASSERT_EQ(parse_date_key(text), reference_parse(text)) << text;
        ++checked;
      }
    }
    // Shorter and longer texts.
    for (std::size_t length = 0; length <= seed.size() + 1; ++length) {
      // Lengths run from 0 to 11: prefixes of the seed, the full seed, and the seed with one
      // trailing space.
      const std::string text = (seed + " ").substr(0, length);
      ASSERT_EQ(parse_date_key(text), reference_parse(text)) << text;
    }
  }
  // 5 seeds, 10 positions and 20 bytes give 1000 comparisons. The count also confirms that the
  // byte list kept its NUL.
  EXPECT_EQ(checked, 5 * 10 * 20);
}

}  // namespace
}  // namespace tavrel::core
