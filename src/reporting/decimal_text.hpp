#pragma once

// Signed 128-bit integers written as decimal text: the exact arithmetic behind the report sort key,
// the report and dashboard totals, and the duration and money texts of printed reports.
//
// The grammar read is an optional single "+" or "-" followed by one or more ASCII digits, and
// nothing else (no blanks, no decimal point, no exponent). Every value of the signed 128-bit range
// can be read, and nothing outside it.

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::reporting {

using Int128 = __int128;

inline constexpr Int128 kInt128Max = static_cast<Int128>((static_cast<unsigned __int128>(1) << 127) - 1);
inline constexpr Int128 kInt128Min = -kInt128Max - 1;

// The value of a decimal integer text, or nothing when the text does not follow the grammar or
// names a value outside the signed 128-bit range.
std::optional<Int128> read_decimal_integer(std::string_view text);

// The canonical decimal text: a leading "-" for a negative value, no sign otherwise, no leading
// zeros ("0" for zero).
std::string write_decimal_integer(Int128 value);

// `a + b`, or nothing when the sum leaves the signed 128-bit range.
std::optional<Int128> checked_add(Int128 a, Int128 b);

// The sort key of a value: value + 2^127 in decimal, left-padded with "0" to exactly 39 digits, so
// that the byte order of two keys is the numeric order of their values.
std::string decimal_sort_key(Int128 value);
inline constexpr std::size_t kSortKeyDigits = 39;

}  // namespace tavrel::reporting
