#include "reporting/decimal_text.hpp"

#include <algorithm>

namespace tavrel::reporting {

namespace {

using UInt128 = unsigned __int128;

// 2^127, the magnitude of the smallest value.
constexpr UInt128 kMinMagnitude = static_cast<UInt128>(1) << 127;

std::string write_unsigned(UInt128 value) {
  if (value == 0) return "0";
  std::string digits;
  while (value != 0) {
    digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  }
  std::reverse(digits.begin(), digits.end());
  return digits;
}

}  // namespace

std::optional<Int128> read_decimal_integer(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  const UInt128 limit = negative ? kMinMagnitude : static_cast<UInt128>(kInt128Max);
  UInt128 magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<UInt128>(c - '0');
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return static_cast<Int128>(magnitude);
  if (magnitude == kMinMagnitude) return kInt128Min;
  return -static_cast<Int128>(magnitude);
}

std::string write_decimal_integer(Int128 value) {
  if (value >= 0) return write_unsigned(static_cast<UInt128>(value));
  // The magnitude of a negative value, computed without overflowing at the smallest value.
  return "-" + write_unsigned(static_cast<UInt128>(0) - static_cast<UInt128>(value));
}

std::optional<Int128> checked_add(Int128 a, Int128 b) {
  Int128 sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

std::string decimal_sort_key(Int128 value) {
  // Adding 2^127 maps the signed range onto 0 … 2^128 - 1 in the same order; in unsigned
  // arithmetic that is flipping the top bit.
  const UInt128 shifted = static_cast<UInt128>(value) ^ kMinMagnitude;
  std::string digits = write_unsigned(shifted);
  return std::string(kSortKeyDigits - digits.size(), '0') + digits;
}

}  // namespace tavrel::reporting
