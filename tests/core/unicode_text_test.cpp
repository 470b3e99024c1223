// The Unicode rules for typed text: White_Space trimming and collapsing, code-point counts,
// control characters and full lower-casing.

#include <gtest/gtest.h>

#include <string>

#include "core/json.hpp"
#include "core/unicode_text.hpp"

namespace tavrel::core {
namespace {

struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};

// trim_white_space removes White_Space code points from the two ends only. The cases check that
// look-alikes such as the zero width space, the byte order mark and the information separators
// stay, and that inner runs are untouched. The last case uses lone bytes that also appear as the
// second byte of the two-byte spaces above. They are kept, so trimming has to decode whole
// sequences rather than match single trailing bytes.
TEST(UnicodeText, TrimsWhiteSpaceOnly) {
  const TextCase cases[] = {
      {"ascii", " \t\n\v\f\radmin \r\n", "admin"},
      {"spaces around a name", "  Finance ", "Finance"},
      {"ascii controls then a space", "\t\n\v\f\r Finance", "Finance"},
      {"no-break and ideographic spaces", "\xC2\xA0" "admin" "\xE3\x80\x80", "admin"},
      {"next line, ogham, line separator", "\xC2\x85\xE1\x9A\x80" "a b" "\xE2\x80\xA8", "a b"},
      {"no-break, ideographic, line separator, ogham, math space, next line",
       "\u00a0\u3000\u2028Finance\u1680\u205f\u0085", "Finance"},
      {"zero width space is not white space", "\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},
      {"byte order mark is not white space", "\xEF\xBB\xBF" "x", "\xEF\xBB\xBF" "x"},
      {"zero width space and byte order mark kept at both ends", "\u200bFinance\ufeff", "\u200bFinance\ufeff"},
      {"information separators are not white space", "\x1C" "x" "\x1F", "\x1C" "x" "\x1F"},
      {"only spaces", "   \xE2\x80\x80 ", ""},
      {"only an em space between spaces", " \u2003 ", ""},
      {"inner spaces kept", "a  b", "a  b"},
      {"inner spaces of a name kept", "Ressources  humaines", "Ressources  humaines"},
      {"invalid bytes are never trimmed", "\x85" "a" "\xA0", "\x85" "a" "\xA0"},
  };
  // Each row is streamed with its name, so a failing row names itself in the test output.
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.input), c.expected) << c.name;
}

// collapse_white_space drops White_Space at both ends and turns each inner run into one ASCII
// space. For example, "  Ressources \t\n humaines  " gives "Ressources humaines", and a run of two
// multi-byte spaces also gives a single space.
TEST(UnicodeText, CollapsesRunsOfWhiteSpace) {
  const TextCase cases[] = {
      {"empty", "", ""},
      {"only white space", " \t\u3000 ", ""},
      {"runs inside and at both ends", "  Ressources \t\n humaines  ", "Ressources humaines"},
      {"non-ascii runs become one space", "RH\u00a0\u2003Paie", "RH Paie"},
      {"zero width space is not white space", "a\u200bb", "a\u200bb"},
      {"invalid bytes are kept, never taken for white space", "a\x85" "b", "a\x85" "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(collapse_white_space(c.input), c.expected) << c.name;
}

// code_point_count counts code points, not bytes: the Arabic case is six bytes and counts 3. Each
// invalid byte counts as one, so "\xFF\xFE" gives 2 rather than 0.
TEST(UnicodeText, CountsCodePoints) {
  const struct {
    const char* name;
    std::string input;
    std::size_t expected;
  } cases[] = {
      {"empty", "", 0},
      {"ascii", "abc", 3},
      {"three Arabic letters", "\xD8\xB9\xD9\x84\xD9\x8A", 3},
      {"one emoji, four bytes", "\xF0\x9F\x98\x80", 1},
      {"invalid bytes count", "\xFF\xFE", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(code_point_count(c.input), c.expected) << c.name;
}

// Tab counts as a control here even though the trimming rules treat it as white space. DEL and the
// C1 range up to its last member are controls. A malformed byte is also reported, so a caller that
// refuses controls refuses malformed text too.
TEST(UnicodeText, FindsControlCharacters) {
  const struct {
    const char* name;
    std::string input;
    bool expected;
  } cases[] = {
      {"empty", "", false},
      {"plain name", "Paie", false},
      {"accented and Arabic letters", "Employ\xC3\xA9 \xD8\xB9", false},
      {"C0 control", "Pa\x01ie", true},
      {"tab", "Pa\tie", true},
      {"delete", "Pa\x7Fie", true},
      {"C1 control", "Pa\xC2\x90ie", true},
      {"last C1 control", "\xC2\x9F", true},
      {"no-break space is not a control", "\xC2\xA0", false},
      {"invalid bytes", "Pa\xFFie", true},
  };
  for (const auto& c : cases) EXPECT_EQ(has_control_character(c.input), c.expected) << c.name;
}

TEST(UnicodeText, LowerCasesWithFullMappings) {
  const TextCase cases[] = {
      {"ascii", "ADMIN Rh", "admin rh"},
      {"capital sharp s", "STRA\xE1\xBA\x9E" "E", "stra\xC3\x9F" "e"},
      {"dotted capital I keeps its dot", "\xC4\xB0", "i\xCC\x87"},
      {"final sigma", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},
      {"Arabic has no case", "\xD8\xB1\xD8\xA7", "\xD8\xB1\xD8\xA7"},
  };
  for (const auto& c : cases) EXPECT_EQ(full_lowercase(c.input), c.expected) << c.name;
}

// Full upper-casing can also lengthen the text: the sharp s and the ligature each become two
// letters. Under root-locale rules both i and the dotless i become I, so "i\xC4\xB1" gives "II".
TEST(UnicodeText, UpperCasesWithFullMappings) {
  const TextCase cases[] = {
      {"ascii", "ab123 cd", "AB123 CD"},
      {"sharp s becomes two letters", "stra\xC3\x9F" "e-7", "STRASSE-7"},
      {"ligature fi", "\xEF\xAC\x81n", "FIN"},
      {"dotless i, root locale", "i\xC4\xB1", "II"},
      {"accented", "\xC3\xA9l\xC3\xA8ve", "\xC3\x89L\xC3\x88VE"},
      {"Arabic has no case", "\xD8\xB1\xD8\xA7", "\xD8\xB1\xD8\xA7"},
  };
  for (const auto& c : cases) EXPECT_EQ(full_uppercase(c.input), c.expected) << c.name;
}

// Builds a Json value from the text and dumps it, discarding the output. Any std::exception thrown
// on the way counts as a refusal.
bool json_writer_accepts(const std::string& text) {
  try {
    (void)Json(text).dump();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The recovery texts rely on this check and the JSON writer agreeing.
TEST(UnicodeText, ChecksWellFormedUtf8) {
  // Each case must give the same answer from is_valid_utf8 and from the JSON writer. The NUL case
  // needs the explicit length 3, because the bare literal would stop at the NUL. Noncharacters and
  // the highest code point are well-formed. Overlong forms, surrogates, values above the highest
  // code point, truncated sequences and bytes that never occur are refused.
  const struct {
    const char* name;
    std::string input;
    bool expected;
  } cases[] = {
      {"empty", "", true},
      {"ascii with a NUL", std::string("a\0b", 3), true},
      {"two, three and four byte forms", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"noncharacter U+FFFE", "\xEF\xBF\xBE", true},
      {"last code point U+10FFFF", "\xF4\x8F\xBF\xBF", true},
      {"lone continuation byte", "a\x80", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three-byte NUL", "\xE0\x80\x80", false},
      {"surrogate U+D800", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"cut four-byte form", "\xF0\x9F\x98", false},
      {"bytes that never occur", "\xFE\xFF", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.input), c.expected) << c.name;
    EXPECT_EQ(json_writer_accepts(c.input), c.expected) << c.name;
  }
}

TEST(UnicodeText, KnowsTheWhiteSpaceProperty) {
  for (const char32_t c : {U'\t', U'\r', U' ', U'\u0085', U'\u00a0', U'\u1680', U'\u2000', U'\u200a', U'\u2028',
                           U'\u2029', U'\u202f', U'\u205f', U'\u3000'}) {
    // The code point is streamed as its number, so a failure names which one broke.
    EXPECT_TRUE(is_white_space(c)) << static_cast<std::uint32_t>(c);
  }
  // U+180E, U+200B and U+FEFF are checked as outside the property, along with a letter and an
  // information separator.
  for (const char32_t c : {U'a', U'\x1c', U'\u180e', U'\u200b', U'\ufeff'}) {
    EXPECT_FALSE(is_white_space(c)) << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace tavrel::core
