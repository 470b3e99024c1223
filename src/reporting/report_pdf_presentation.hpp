#pragma once

// Text shaping for printed reports: dates and timestamps worded in French or Arabic, invisible
// break opportunities (U+200B) inside long tokens, and left-to-right isolates (U+2066 … U+2069)
// around Latin runs so that they keep their order inside Arabic lines. Pure functions: none fails,
// and a text that does not parse comes back unchanged. Bytes that are not valid UTF-8 are copied
// through one by one and count as neither letters, digits, white space nor Arabic.

#include <string>
#include <string_view>

namespace tavrel::reporting {

inline constexpr std::string_view kZeroWidthSpace = "\u200B";
inline constexpr std::string_view kLeftToRightIsolate = "\u2066";
inline constexpr std::string_view kPopDirectionalIsolate = "\u2069";

enum class DateForm { Numeric, Long, Month };

// "2025-01-05" → "05/01/2025", "5 janvier 2025" / "5 يناير 2025", or "janvier 2025".
std::string format_report_date(std::string_view text, bool arabic, DateForm form);

// An RFC 3339 date-time (kept at its own offset) or a "YYYY-MM-DD HH:MM:SS[.f]" text, in the one-line
// form ("5 janvier 2025 à 14:03:27 (UTC+01:00)") or the three-line form ("05/01/2025\n14:03:27\nUTC+01:00").
std::string format_report_timestamp(std::string_view text, bool arabic, bool multi_line);

// Free texts: break opportunities in long tokens and isolates around Latin runs.
std::string break_long_tokens(std::string_view text);

// Identifiers, codes and numbers: a break opportunity every 8 letters or digits and after - . : / _ @.
std::string format_reference_text(std::string_view text);

// Appends `run` to `output`, its core (without white space at either end) between U+2066 and
// U+2069 when it holds an ASCII letter or digit; empties `run`.
void isolate_latin_run(std::string& run, std::string& output);

// The text without the marks the functions above add (U+200B, U+2066, U+2069).
std::string strip_presentation_marks(std::string_view text);

}  // namespace tavrel::reporting
