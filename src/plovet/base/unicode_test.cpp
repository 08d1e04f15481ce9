/*
 * Tests the UTF-8 helpers: strict and tolerant decoding, code point lengths and cuts, the white
 * space set and trimming, case mapping, and splitting by separator and by line boundary.
 */
#include "plovet/base/unicode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "plovet/base/errors.hpp"

namespace plovet::base {
namespace {

TEST(Unicode, StrictDecodeRejectsEveryMalformedForm) {
  // The three characters take one, two and four bytes: 'a', U+00E9 and U+1F600.
  EXPECT_EQ(decode_utf8("a\xC3\xA9\xF0\x9F\x98\x80"), (std::u32string{U'a', 0xE9, 0x1F600}));
  const char* bad[] = {
      "\x80",              // lone continuation byte
      "\xC3",              // truncated sequence
      "\xC0\xAF",          // overlong "/"
      "\xED\xA0\x80",      // surrogate U+D800
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xFF",
  };
  for (const char* b : bad) {
    // The "ok" prefix puts each bad form past position 0, so the decoder must find it in mid-text.
    EXPECT_THROW(decode_utf8(std::string("ok") + b), UnicodeDecodeError) << b;
    EXPECT_FALSE(is_valid_utf8(b));
    // The check alone throws the same error, with the same position.
    std::string decoded_error, checked_error;
    try {
      decode_utf8(std::string("ok") + b + "\xC3\xA9");
    } catch (const UnicodeDecodeError& e) {
      decoded_error = e.what();
    }
    try {
      check_utf8(std::string("ok") + b + "\xC3\xA9");
    } catch (const UnicodeDecodeError& e) {
      checked_error = e.what();
    }
    EXPECT_EQ(checked_error, decoded_error) << b;
    // A non-empty message proves something was thrown, so two silent passes cannot match.
    EXPECT_NE(checked_error, "") << b;
  }
  EXPECT_NO_THROW(check_utf8("a\xC3\xA9\xF0\x9F\x98\x80"));
}

TEST(Unicode, LengthsAndCutsCountCodePoints) {
  EXPECT_EQ(cp_length(""), 0u);
  // é takes two bytes, so the 6-byte text counts 5 code points.
  EXPECT_EQ(cp_length("h\xC3\xA9llo"), 5u);
  // The emoji's four bytes count as one code point, plus x.
  EXPECT_EQ(cp_length("\xF0\x9F\x98\x80x"), 2u);
  EXPECT_EQ(cp_length("a\xFF"
                      "b"),
            3u);  // an invalid byte counts as one
  // Cutting at 2 keeps h and the whole two-byte é, never half of it.
  EXPECT_EQ(cp_cut("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(cp_cut("abc", 10), "abc");
  EXPECT_EQ(cp_cut("abc", 0), "");
  // A strict decode and re-encode gives back the same bytes for three- and four-byte sequences.
  EXPECT_EQ(encode_utf8(decode_utf8("\xE2\x82\xAC \xF0\x9F\x98\x80")),
            "\xE2\x82\xAC \xF0\x9F\x98\x80");
}

TEST(Unicode, WhiteSpaceSetAndTrimming) {
  for (char32_t cp : {0x09, 0x0A, 0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,   0x1F,   0x20,
                      0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000})
    EXPECT_TRUE(is_white_space(cp)) << static_cast<unsigned>(cp);
  // U+200B, U+180E and U+FEFF are excluded, as is NUL.
  for (char32_t cp : {0x200B, 0x180E, 0x41, 0x00, 0xFEFF})
    EXPECT_FALSE(is_white_space(cp)) << static_cast<unsigned>(cp);

  EXPECT_EQ(trim("\xE3\x80\x80 a b\t\x1F"),
            "a b");  // ideographic space and a separator at the ends
  // Text made only of white space trims to empty.
  EXPECT_EQ(trim("\xE3\x80\x80\xE3\x80\x80"), "");
  EXPECT_EQ(trim("\xE2\x80\x8B"
                 "a"),
            "\xE2\x80\x8B"
            "a");  // zero-width space stays
  EXPECT_EQ(trim_left("  a  "), "a  ");
  // U+0085 in its two-byte form counts as trailing white space too.
  EXPECT_EQ(trim_right("  a \xC2\x85"), "  a");
}

// trimmed() is trim() without the copy: the same part of the text, as a view into it, also where
// a line ends in a character that is not white space, an invalid byte or a cut sequence.
TEST(Unicode, TrimmedViewsWhatTrimCopies) {
  struct Case {
    std::string_view in, out;
  };
  // Inputs that end in an invalid byte or a cut sequence must keep that tail, because it counts as
  // a code point that is not white space.
  for (const Case& c : std::vector<Case>{{"", ""},
                                         {"   ", ""},
                                         {"  @Override", "@Override"},
                                         {"\tint x;\r", "int x;"},
                                         {"a \xC2\x85", "a"},
                                         {" a\xFF", "a\xFF"},
                                         {" a\xE3\x80", "a\xE3\x80"},
                                         {"\xE3\x80\x80x\x1F", "x"},
                                         {"x\xE2\x80\x8B", "x\xE2\x80\x8B"}}) {
    std::string_view view = trimmed(c.in);
    EXPECT_EQ(view, c.out) << c.in;
    EXPECT_EQ(std::string(view), trim(c.in)) << c.in;
    // The view must lie within the input's own bytes, which shows that trimmed makes no copy.
    EXPECT_TRUE(view.empty() || (view.data() >= c.in.data() &&
                                 view.data() + view.size() <= c.in.data() + c.in.size()));
  }
}

TEST(Unicode, TitleCaseLowerCasesOnlyAfterACasedLetter) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Digits and the apostrophe are not cased, so the letter after them is upper-cased: "2go it's"
  // gives "2Go It'S".
  const Case cases[] = {
      {"analyze-project", "Analyze-Project"},
      {"hello world", "Hello World"},
      {"HELLO", "Hello"},
      {"2go it's", "2Go It'S"},
      {"\xC3\xA9t\xC3\xA9 \xC3\xA9T\xC3\xA9", "\xC3\x89t\xC3\xA9 \xC3\x89t\xC3\xA9"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(title_case(c.in), c.out) << c.in;
  // É lower-cases to é through the same per-code-point mapping as ASCII.
  EXPECT_EQ(to_lower("\xC3\x89"
                     "Cole.PY"),
            "\xC3\xA9"
            "cole.py");
  EXPECT_EQ(to_upper("p2"), "P2");
}

TEST(Unicode, SplitKeepsEmptyPieces) {
  using V = std::vector<std::string>;
  // A trailing separator yields a final empty piece.
  EXPECT_EQ(split("a,,b,", ","), (V{"a", "", "b", ""}));
  // Empty text gives one empty piece, not none.
  EXPECT_EQ(split("", ","), (V{""}));
  EXPECT_EQ(split("a\n", "\n"), (V{"a", ""}));
  // A separator longer than one character is consumed whole.
  EXPECT_EQ(split("a::b", "::"), (V{"a", "b"}));
  EXPECT_THROW(split("a", ""), ValueError);
}

TEST(Unicode, SplitLinesAtEveryLineBoundary) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_lines(""), V{});
  // A final boundary adds no empty line, unlike split.
  EXPECT_EQ(split_lines("a\nb\n"), (V{"a", "b"}));
  // CR LF counts as one boundary, and a lone CR as another.
  EXPECT_EQ(split_lines("a\r\nb\rc"), (V{"a", "b", "c"}));
  // Two boundaries in a row give an empty line between them.
  EXPECT_EQ(split_lines("a\n\nb"), (V{"a", "", "b"}));
  EXPECT_EQ(split_lines("a\x0b"
                        "b\x1c"
                        "c\xC2\x85"
                        "d\xE2\x80\xA8"
                        "e"),
            (V{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(split_lines("a\x1f"
                        "b"),
            (V{"a\x1f"
               "b"}));  // U+001F is not a line boundary
}

}  // namespace
}  // namespace plovet::base
