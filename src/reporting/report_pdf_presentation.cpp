/*
 * Decodes UTF-8 by hand so that every helper walks a text one character at a time, a stray byte
 * standing as a character of its own. Date and timestamp wording parse the input first and give
 * back the original text at the first mismatch. Both token breakers gather non-Arabic pieces into
 * a pending run that isolate_latin_run wraps and flushes whenever an Arabic piece arrives and once
 * more at the end, so the output keeps the input's order.
 */
#include "reporting/report_pdf_presentation.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "core/date_keys.hpp"
#include "core/unicode_text.hpp"

namespace tavrel::reporting {

namespace {

constexpr std::array<std::string_view, 12> kFrenchMonths = {"janvier", "février", "mars",      "avril",
                                                            "mai",     "juin",    "juillet",   "août",
                                                            "septembre", "octobre", "novembre", "décembre"};
constexpr std::array<std::string_view, 12> kArabicMonths = {"يناير", "فبراير", "مارس",  "أبريل",
                                                            "ماي",   "يونيو",  "يوليوز", "غشت",
                                                            "شتنبر", "أكتوبر", "نونبر",  "دجنبر"};

// Above U+10FFFF, so none of the ranges below takes it; is_space tests for it before calling the
// white-space check.
constexpr char32_t kInvalid = 0xFFFFFFFF;
// A zero-width space follows every run of this many ASCII letters or digits in a row.
constexpr int kBreakEveryCounted = 12;
constexpr int kBreakEveryCountedInAddress = 8;
constexpr int kBreakEveryCountedInReference = 8;
// A piece whose core has at least 32 characters, or at least 21 bytes and a digit, is broken up;
// shorter ones pass through whole.
constexpr std::size_t kLongPieceCharacters = 32;
constexpr std::size_t kAddressPieceBytes = 21;

// One character of a text: its code point (kInvalid for a stray byte) and its bytes.
struct Character {
  char32_t code = kInvalid;
  std::string_view bytes;
};

// `at` must be below text.size(). Truncated sequences, bad continuation bytes, overlong forms,
// surrogates and values above U+10FFFF all come back as one invalid byte, so a caller always moves
// on by at least one byte. For C3 A9, 0x03 << 6 | 0x29 gives 0xE9, above the two-byte minimum
// 0x80.
Character next_character(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if (lead < 0x80) return {lead, text.substr(at, 1)};
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return {kInvalid, text.substr(at, 1)};
  }
  if (at + length > text.size()) return {kInvalid, text.substr(at, 1)};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if ((byte & 0xC0) != 0x80) return {kInvalid, text.substr(at, 1)};
    code = (code << 6) | (byte & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return {kInvalid, text.substr(at, 1)};
  }
  return {code, text.substr(at, length)};
}

template <typename Visit>
void for_each_character(std::string_view text, Visit visit) {
  for (std::size_t at = 0; at < text.size();) {
    const Character c = next_character(text, at);
    visit(c);
    at += c.bytes.size();
  }
}

// Only the basic Arabic block counts; letters from other Arabic blocks do not mark a piece as
// Arabic.
bool is_arabic(char32_t c) { return c >= 0x0600 && c <= 0x06FF; }
// Only ASCII letters and digits count toward a break; any other character resets the count.
bool is_counted(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_space(char32_t c) { return c != kInvalid && core::is_white_space(c); }

bool has_arabic(std::string_view text) {
  bool found = false;
  for_each_character(text, [&](const Character& c) { found = found || is_arabic(c.code); });
  return found;
}

// Splits after every white-space character; the pieces joined give the text back.
template <typename Visit>
void for_each_piece(std::string_view text, Visit visit) {
  // A piece ends just after its white-space character; a tail with no white space is the last
  // piece.
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Character c = next_character(text, at);
    at += c.bytes.size();
    if (is_space(c.code)) {
      visit(text.substr(start, at - start));
      start = at;
    }
  }
  if (start < text.size()) visit(text.substr(start));
}

// The text without white space at either end (stray bytes are never white space).
std::string_view trimmed(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool seen = false;
  for (std::size_t at = 0; at < text.size();) {
    const Character c = next_character(text, at);
    if (!is_space(c.code)) {
      if (!seen) begin = at;
      seen = true;
      end = at + c.bytes.size();
    }
    at += c.bytes.size();
  }
  // An all-space or empty text gives an empty view that does not point into `text`, which is why
  // isolate_latin_run returns before its pointer arithmetic.
  return seen ? text.substr(begin, end - begin) : std::string_view{};
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for_each_character(text, [&](const Character&) { ++count; });
  return count;
}

std::string two_digits(unsigned value) {
  std::string out;
  // Keeps only the last two digits: 7 gives "07", 123 gives "23".
  out += static_cast<char>('0' + (value / 10) % 10);
  out += static_cast<char>('0' + value % 10);
  return out;
}

std::string four_digits(int value) {
  std::string out = std::to_string(value);
  while (out.size() < 4) out.insert(out.begin(), '0');
  return out;
}

std::string date_text(const std::chrono::year_month_day& day, bool arabic, DateForm form) {
  const auto d = static_cast<unsigned>(day.day());
  const auto m = static_cast<unsigned>(day.month());
  const int y = static_cast<int>(day.year());
  const std::string_view month = arabic ? kArabicMonths[m - 1] : kFrenchMonths[m - 1];
  switch (form) {
    case DateForm::Numeric:
      return two_digits(d) + "/" + two_digits(m) + "/" + four_digits(y);
    case DateForm::Long:
      return std::to_string(d) + " " + std::string(month) + " " + four_digits(y);
    case DateForm::Month:
      return std::string(month) + " " + four_digits(y);
  }
  return {};
}

// Reads exactly `count` ASCII digits at `at`.
std::optional<unsigned> digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

// A time "HH:MM:SS" with an optional fraction, written "%H:%M:%S%.f"; `at` moves past it.
std::optional<std::string> read_time(std::string_view text, std::size_t& at) {
  const auto hours = digits(text, at, 2);
  // The size check runs before text[at + 2] and text[at + 5] are read, so a short text fails
  // instead of reading past its end.
  if (!hours || at + 8 > text.size() || text[at + 2] != ':' || text[at + 5] != ':') return std::nullopt;
  const auto minutes = digits(text, at + 3, 2);
  const auto seconds = digits(text, at + 6, 2);
  if (!minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 59) return std::nullopt;
  std::string out = two_digits(*hours) + ":" + two_digits(*minutes) + ":" + two_digits(*seconds);
  at += 8;
  if (at < text.size() && text[at] == '.') {
    std::size_t end = at + 1;
    std::string fraction;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
      if (fraction.size() < 9) fraction += text[end];
      ++end;
    }
    // A dot with no digit after it fails the whole time.
    if (end == at + 1) return std::nullopt;
    at = end;
    while (fraction.size() < 9) fraction += '0';
    // The fraction is padded to nine digits, then cut to 3, 6 or 9 by its trailing zeros, and left
    // out when all zero: ".5" gives ".500", ".1234" gives ".123400", ".000" gives nothing.
    if (fraction != "000000000") {
      std::size_t keep = 9;
      if (fraction.compare(3, 6, "000000") == 0) {
        keep = 3;
      } else if (fraction.compare(6, 3, "000") == 0) {
        keep = 6;
      }
      out += "." + fraction.substr(0, keep);
    }
  }
  return out;
}

std::string connector(bool arabic) { return arabic ? "،" : "à"; }

}  // namespace

std::string format_report_date(std::string_view text, bool arabic, DateForm form) {
  const auto day = core::parse_date_key(text);
  if (!day) return std::string(text);
  return date_text(*day, arabic, form);
}

std::string format_report_timestamp(std::string_view text, bool arabic, bool multi_line) {
  // Nineteen characters is the shortest accepted form, "YYYY-MM-DD HH:MM:SS".
  if (text.size() < 19) return std::string(text);
  const auto day = core::parse_date_key(text.substr(0, 10));
  const char separator = text[10];
  if (!day || (separator != 'T' && separator != 't' && separator != ' ')) return std::string(text);
  std::size_t at = 11;
  const auto time = read_time(text, at);
  if (!time) return std::string(text);

  std::optional<std::string> zone;
  if (at == text.size()) {
    if (separator != ' ') return std::string(text);  // the form without offset uses a space
  } else if (at + 1 == text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    zone = "UTC";
  } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':') {
    const auto hours = digits(text, at + 1, 2);
    const auto minutes = digits(text, at + 4, 2);
    if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::string(text);
    if (*hours == 0 && *minutes == 0) {
      zone = "UTC";
    } else {
      zone = "UTC" + std::string(1, text[at]) + two_digits(*hours) + ":" + two_digits(*minutes);
    }
  } else {
    return std::string(text);
  }

  if (multi_line) {
    // Without an offset the zone line is left out, so the text has two lines.
    std::string out = date_text(*day, arabic, DateForm::Numeric) + "\n" + *time;
    if (zone) out += "\n" + *zone;
    return out;
  }
  std::string out = date_text(*day, arabic, DateForm::Long) + " " + connector(arabic) + " " + *time;
  if (zone) out += " (" + *zone + ")";
  return out;
}

void isolate_latin_run(std::string& run, std::string& output) {
  const std::string_view core = trimmed(run);
  if (core.empty()) {
    output += run;
    run.clear();
    return;
  }
  // The core is a view into `run`, so its offset in `run` is found from the pointers; the white
  // space around it is copied outside the isolates.
  const std::size_t begin = static_cast<std::size_t>(core.data() - run.data());
  const std::size_t end = begin + core.size();
  bool counted = false;
  for_each_character(core, [&](const Character& c) { counted = counted || is_counted(c.code); });
  output.append(run, 0, begin);
  // A run without an ASCII letter or digit, such as " - ", is copied without isolates.
  if (counted) output += kLeftToRightIsolate;
  output += core;
  if (counted) output += kPopDirectionalIsolate;
  output.append(run, end, std::string::npos);
  run.clear();
}

std::string break_long_tokens(std::string_view text) {
  std::string output;
  std::string pending;
  for_each_piece(text, [&](std::string_view piece) {
    // An Arabic piece first flushes the Latin run gathered so far and is then copied whole,
    // without break opportunities.
    if (has_arabic(piece)) {
      isolate_latin_run(pending, output);
      output += piece;
      return;
    }
    const std::string_view core = trimmed(piece);
    bool has_digit = false;
    for (const char c : piece) has_digit = has_digit || (c >= '0' && c <= '9');
    // An address holds "@" or "://", or a digit and at least 21 bytes of core; counting bytes
    // makes non-ASCII letters reach 21 sooner.
    const bool address = piece.find('@') != std::string_view::npos || piece.find("://") != std::string_view::npos ||
                         (has_digit && core.size() >= kAddressPieceBytes);
    // Ordinary pieces under 32 characters join the pending run untouched.
    if (!address && character_count(core) < kLongPieceCharacters) {
      pending += piece;
      return;
    }
    const int limit = address ? kBreakEveryCountedInAddress : kBreakEveryCounted;
    int count = 0;
    for_each_character(piece, [&](const Character& c) {
      pending += c.bytes;
      // In an address a break also follows each - . / _ @ and resets the count, so a 30-letter
      // address part gets breaks after its 8th, 16th and 24th letter.
      count = is_counted(c.code) ? count + 1 : 0;
      const bool separator =
          address && (c.code == '-' || c.code == '.' || c.code == '/' || c.code == '_' || c.code == '@');
      if (count == limit || separator) {
        pending += kZeroWidthSpace;
        count = 0;
      }
    });
  });
  isolate_latin_run(pending, output);
  return output;
}

std::string format_reference_text(std::string_view text) {
  std::string broken;
  int count = 0;
  // Breaks go in over the whole text, Arabic included, before it is split at white space; ":" is a
  // separator here, unlike in addresses.
  for_each_character(text, [&](const Character& c) {
    broken += c.bytes;
    count = is_counted(c.code) ? count + 1 : 0;
    const bool separator =
        c.code == '-' || c.code == '.' || c.code == ':' || c.code == '/' || c.code == '_' || c.code == '@';
    if (count == kBreakEveryCountedInReference || separator) {
      broken += kZeroWidthSpace;
      count = 0;
    }
  });
  std::string output;
  std::string pending;
  for_each_piece(broken, [&](std::string_view piece) {
    if (has_arabic(piece)) {
      isolate_latin_run(pending, output);
      output += piece;
    } else {
      pending += piece;
    }
  });
  isolate_latin_run(pending, output);
  return output;
}

std::string strip_presentation_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_character(text, [&](const Character& c) {
    // Any U+200B, U+2066 or U+2069 goes, including one that was in the text before formatting.
    if (c.code == 0x200B || c.code == 0x2066 || c.code == 0x2069) return;
    out += c.bytes;
  });
  return out;
}

}  // namespace tavrel::reporting
