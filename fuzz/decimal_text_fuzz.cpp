// Fuzz target: arbitrary bytes through the 128-bit decimal reader shared by the report sort key,
// the report and dashboard totals and the printed duration and money texts.
//
// Input: one or two texts separated by the first line feed. Checked on every input:
//  - a text is accepted exactly when it follows the grammar (optional single sign, one or more
//    ASCII digits, nothing else) and its value lies in the signed 128-bit range, decided here
//    independently on the digit strings;
//  - an accepted value's canonical text reads back as the same value and is the input without
//    "+", leading zeros or the sign of zero;
//  - the sort keys of two accepted values have 39 digits and compare as the values do;
//  - a checked sum is either refused or undoes to its first term.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "reporting/decimal_text.hpp"

namespace {

using tavrel::reporting::Int128;

constexpr std::size_t kMaxInput = 4096;
constexpr std::string_view kMaxMagnitude = "170141183460469231731687303715884105727";
constexpr std::string_view kMinMagnitude = "170141183460469231731687303715884105728";

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// The reference decision on the text alone: the canonical text when it should be accepted.
bool expected_canonical(std::string_view text, std::string& canonical) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  const std::string_view limit = negative ? kMinMagnitude : kMaxMagnitude;
  if (text.size() > limit.size() || (text.size() == limit.size() && text > limit)) return false;
  canonical = (negative && text != "0") ? "-" + std::string(text) : std::string(text);
  return true;
}

std::optional<Int128> read_checked(std::string_view text) {
  const auto value = tavrel::reporting::read_decimal_integer(text);
  std::string canonical;
  const bool should_accept = expected_canonical(text, canonical);
  check(value.has_value() == should_accept, "accepted exactly the grammar within the range");
  if (value) {
    const std::string written = tavrel::reporting::write_decimal_integer(*value);
    check(written == canonical, "canonical text");
    check(tavrel::reporting::read_decimal_integer(written) == value, "canonical text reads back");
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const std::string_view first = input.substr(0, newline);
  const auto a = read_checked(first);
  if (newline == std::string_view::npos) return 0;
  const auto b = read_checked(input.substr(newline + 1));
  if (!a || !b) return 0;
  const std::string key_a = tavrel::reporting::decimal_sort_key(*a);
  const std::string key_b = tavrel::reporting::decimal_sort_key(*b);
  check(key_a.size() == tavrel::reporting::kSortKeyDigits && key_b.size() == key_a.size(), "39-digit keys");
  check((key_a < key_b) == (*a < *b) && (key_a == key_b) == (*a == *b), "keys compare as the values");
  const auto sum = tavrel::reporting::checked_add(*a, *b);
  if (sum && *b != tavrel::reporting::kInt128Min) {
    check(tavrel::reporting::checked_add(*sum, -*b) == a, "a sum undoes to its first term");
  }
  return 0;
}
