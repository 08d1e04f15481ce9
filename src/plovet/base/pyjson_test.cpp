/*
 * Checks the JSON writer and reader against exact expected text. The writing tests fix the
 * indented and compact layouts, the escaping of each character class, the replacement of invalid
 * UTF-8, number forms, non-finite floats, streaming output and the depth limit. The reading tests
 * fix value kinds, escape decoding, member order with duplicate keys, and the exact message and
 * position for each kind of malformed input. The round-trip tests dump and load a mixed document
 * under every layout and ASCII setting, and also 20000 random finite doubles, and require the same
 * value, text and bits back.
 */
#include "plovet/base/pyjson.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "plovet/base/errors.hpp"

namespace plovet::base::pyjson {
namespace {

// Used both to build values and as the expected result of reading "Infinity" and "1e400".
const double kInf = std::numeric_limits<double>::infinity();

// Mixes empty and non-empty containers at several levels, so the layout tests cover inline [] and
// {} inside indented parents.
Value sample_document() {
  return Value::parse(R"({"name": "x", "list": [1, [], {}, {"a": null, "b": [true, false]}],
                          "empty": {}, "flag": true, "f": 1.5})");
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(PyjsonDumps, IndentedLayoutWithNestedAndEmptyContainers) {
  // Each level adds two spaces and the empty list and object stay inline. The last member of each
  // container has no comma, and its closing bracket goes back to the parent's indentation.
  EXPECT_EQ(dumps(sample_document(), 2),
            "{\n"
            "  \"name\": \"x\",\n"
            "  \"list\": [\n"
            "    1,\n"
            "    [],\n"
            "    {},\n"
            "    {\n"
            "      \"a\": null,\n"
            "      \"b\": [\n"
            "        true,\n"
            "        false\n"
            "      ]\n"
            "    }\n"
            "  ],\n"
            "  \"empty\": {},\n"
            "  \"flag\": true,\n"
            "  \"f\": 1.5\n"
            "}");
}

TEST(PyjsonDumps, IndentWidthZeroOrNegativeBreaksLinesWithoutIndentation) {
  Value v = Value::parse(R"({"name": "x", "list": [1, [], {"a": null}]})");
  // Indent 0 and indent -3 give the same text: the indented layout with zero-width indentation.
  const std::string flat = "{\n\"name\": \"x\",\n\"list\": [\n1,\n[],\n{\n\"a\": null\n}\n]\n}";
  EXPECT_EQ(dumps(v, 0), flat);
  EXPECT_EQ(dumps(v, -3), flat);
  // With width 4, depth 1 gets 4 spaces, depth 2 gets 8 and depth 3 gets 12.
  EXPECT_EQ(dumps(v, 4),
            "{\n    \"name\": \"x\",\n    \"list\": [\n        1,\n        [],\n"
            "        {\n            \"a\": null\n        }\n    ]\n}");
}

TEST(PyjsonDumps, CompactFormUsesCommaSpaceAndColonSpace) {
  EXPECT_EQ(dumps(sample_document()),
            R"({"name": "x", "list": [1, [], {}, {"a": null, "b": [true, false]}], )"
            R"("empty": {}, "flag": true, "f": 1.5})");
  EXPECT_EQ(dumps(Value::array()), "[]");
  // Empty containers and scalars print the same with or without an indent, since they have no
  // items to break lines before.
  EXPECT_EQ(dumps(Value::object(), 2), "{}");
  EXPECT_EQ(dumps(Value("top"), 2), "\"top\"");
}

// The keys are inserted out of alphabetical order, so the output must follow insertion rather than
// sorting.
TEST(PyjsonDumps, MembersKeepInsertionOrder) {
  Value v = Value::object();
  v["zeta"] = 1;
  v["alpha"] = 2;
  v["mid"] = 3;
  EXPECT_EQ(dumps(v), R"({"zeta": 1, "alpha": 2, "mid": 3})");
}

// Each row gives one character with its expected text with and without ensure_ascii; the two
// columns differ only from DEL upward.
TEST(PyjsonDumps, EscapesEachCharacterClass) {
  struct Case {
    const char* name;
    std::string text;
    std::string ascii;  // with ensure_ascii
    std::string utf8;   // without
  };
  const Case cases[] = {
      {"quote", "\"", R"("\"")", R"("\"")"},
      {"backslash", "\\", R"("\\")", R"("\\")"},
      {"backspace", "\b", R"("\b")", R"("\b")"},
      {"form feed", "\f", R"("\f")", R"("\f")"},
      {"line feed", "\n", R"("\n")", R"("\n")"},
      {"carriage return", "\r", R"("\r")", R"("\r")"},
      {"tab", "\t", R"("\t")", R"("\t")"},
      {"NUL", std::string(1, '\0'), R"("\u0000")", R"("\u0000")"},
      {"unit separator", "\x1f", R"("\u001f")", R"("\u001f")"},
      {"slash", "/", R"("/")", R"("/")"},
      {"DEL", "\x7f", R"("\u007f")", "\"\x7f\""},
      {"e acute", "\xC3\xA9", R"("\u00e9")", "\"\xC3\xA9\""},
      {"euro", "\xE2\x82\xAC", R"("\u20ac")", "\"\xE2\x82\xAC\""},
      {"line separator", "\xE2\x80\xA8", R"("\u2028")", "\"\xE2\x80\xA8\""},
      {"U+FFFF", "\xEF\xBF\xBF", R"("\uffff")", "\"\xEF\xBF\xBF\""},
      {"grinning face", "\xF0\x9F\x98\x80", R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", R"("\udbff\udfff")", "\"\xF4\x8F\xBF\xBF\""},
      {"plain run", "Hello, world ~!", R"("Hello, world ~!")", R"("Hello, world ~!")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dumps(Value(c.text)), c.ascii) << c.name;
    EXPECT_EQ(dumps(Value(c.text), std::nullopt, false), c.utf8) << c.name;
  }
}

// A key mixing a quote, a non-ASCII character and a newline gets the same escapes a string value
// would.
TEST(PyjsonDumps, KeysAreEscapedLikeValues) {
  Value v = Value::object();
  v["a\"b\xC3\xA9\n"] = "\xF0\x9F\x98\x80";
  EXPECT_EQ(dumps(v, 2), "{\n  \"a\\\"b\\u00e9\\n\": \"\\ud83d\\ude00\"\n}");
}

// write_string replaces and skips one byte at a time, so each byte of a bad sequence gets its own
// U+FFFD: two for the truncated three-byte sequence and four for the four bytes above U+10FFFF.
TEST(PyjsonDumps, InvalidUtf8BytesBecomeOneReplacementCharacterEach) {
  struct Case {
    const char* name;
    std::string text;
    std::string ascii;
  };
  const Case cases[] = {
      {"stray byte",
       "a\xFF"
       "b",
       R"("a\ufffdb")"},
      {"lone continuation", "\x80", R"("\ufffd")"},
      {"truncated sequence", "\xE2\x82", R"("\ufffd\ufffd")"},
      {"truncated at end after text", "ok\xF0\x9F\x98", R"("ok\ufffd\ufffd\ufffd")"},
      {"overlong slash", "\xC0\xAF", R"("\ufffd\ufffd")"},
      {"encoded surrogate", "\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
  };
  for (const Case& c : cases) EXPECT_EQ(dumps(Value(c.text)), c.ascii) << c.name;
  // Without ensure_ascii the replacement is written as its three UTF-8 bytes, EF BF BD.
  EXPECT_EQ(dumps(Value("a\xFF"
                        "b"),
                  std::nullopt, false),
            "\"a\xEF\xBF\xBD"
            "b\"");
}

TEST(PyjsonDumps, NumbersInDecimalAndShortestFloatForm) {
  struct Case {
    Value v;
    const char* text;
  };
  // 1e15 keeps its decimal form while 1e16 switches to exponent notation, and -0.0 keeps its sign.
  // The integer extremes fill the 20 characters that the to_chars buffer must hold.
  const Case cases[] = {
      {Value(0), "0"},
      {Value(-17), "-17"},
      {Value(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Value(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {Value(1.0), "1.0"},
      {Value(0.1), "0.1"},
      {Value(-0.0), "-0.0"},
      {Value(0.1 + 0.2), "0.30000000000000004"},
      {Value(1e15), "1000000000000000.0"},
      {Value(1e16), "1e+16"},
      {Value(0.0001), "0.0001"},
      {Value(1e-05), "1e-05"},
      {Value(123456789.125), "123456789.125"},
      {Value(5e-324), "5e-324"},
      {Value(1.7976931348623157e308), "1.7976931348623157e+308"},
      {Value(true), "true"},
      {Value(false), "false"},
      {Value(nullptr), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(dumps(c.v), c.text);
}

TEST(PyjsonDumps, NonFiniteFloatsAsBareWords) {
  // With allow_nan at its default, the bare words are written in both the compact and the indented
  // layout.
  Value v = Value::array({std::nan(""), kInf, -kInf});
  EXPECT_EQ(dumps(v), "[NaN, Infinity, -Infinity]");
  EXPECT_EQ(dump_report(v), "[\n  NaN,\n  Infinity,\n  -Infinity\n]");
}

TEST(PyjsonDumps, AllowNanFalseThrowsValueError) {
  for (double bad : {std::nan(""), kInf, -kInf}) {
    // The bad float sits three containers deep, to show that the check applies wherever the value
    // is, not only at the top.
    Value v = Value::object({{"ok", 1.5}, {"deep", Value::array({Value::object({{"x", bad}})})}});
    try {
      dumps(v, 2, true, false);
      ADD_FAILURE() << "no error for " << bad;
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), "Out of range float values are not JSON compliant");
    }
  }
  // With allow_nan false, finite values, 0.0 included, are still written.
  EXPECT_EQ(dumps(Value::array({1.5, 0.0}), std::nullopt, true, false), "[1.5, 0.0]");
}

TEST(PyjsonDumps, DumpReportIsTwoSpaceIndentAndPureAscii) {
  // dump_report keeps ensure_ascii on, so é and DEL both become escapes.
  Value v = Value::object({{"k", Value::array()}, {"t", "\xC3\xA9\x7f"}});
  EXPECT_EQ(dump_report(v), "{\n  \"k\": [],\n  \"t\": \"\\u00e9\\u007f\"\n}");
  EXPECT_EQ(dump_report(Value::object({{"k", Value::array()}})), "{\n  \"k\": []\n}");
}

TEST(PyjsonDumps, StreamingWriteMatchesTheText) {
  // Large enough to be written in several pieces.
  Value big = Value::object();
  // 5000 members make the text far larger than the 64 KiB flush threshold in either layout, so
  // dump() writes several pieces, and their joined text must equal dumps().
  for (int i = 0; i < 5000; ++i) {
    big["key " + std::to_string(i)] =
        Value::array({i, i * 0.5, "text \xC3\xA9 " + std::to_string(i), nullptr});
  }
  for (std::optional<int> indent : {std::optional<int>(), std::optional<int>(2)}) {
    std::ostringstream out;
    dump(big, out, indent);
    EXPECT_EQ(out.str(), dumps(big, indent));
  }
}

// Returns `depth` arrays, each holding the next: nested_arrays(1) is [] and nested_arrays(3) is
// [[[]]].
Value nested_arrays(int depth) {
  Value v = Value::array();
  for (int i = 1; i < depth; ++i) v = Value::array({std::move(v)});
  return v;
}

TEST(PyjsonDumps, RefusesNestingDeeperThanTheLimit) {
  // kMaxDepth levels use depths 0 to 999 and print as 1000 '[' then 1000 ']'. One more level
  // reaches depth 1000 and throws.
  EXPECT_EQ(dumps(nested_arrays(kMaxDepth)).size(), 2u * kMaxDepth);
  EXPECT_THROW(dumps(nested_arrays(kMaxDepth + 1)), ValueError);
}

TEST(PyjsonDumps, BinaryValueIsATypeError) {
  // A binary value without the number-text subtype is refused.
  EXPECT_THROW(dumps(Value::array({Value::binary({1, 2})})), TypeError);
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST(PyjsonLoads, ReadsScalarsWithTheirKinds) {
  struct Case {
    const char* text;
    Value expected;
    Value::value_t kind;
  };
  // Integers stay integers while they fit: int64 first, then uint64 up to 18446744073709551615.
  // One more than that, or anything below INT64_MIN, becomes a double. "-0" stays integer 0, and
  // exponents beyond the double range give infinity or zero.
  const Case cases[] = {
      {"null", nullptr, Value::value_t::null},
      {" \t\r\n true \n", true, Value::value_t::boolean},
      {"false", false, Value::value_t::boolean},
      {"0", 0, Value::value_t::number_integer},
      {"-0", 0, Value::value_t::number_integer},
      {"42", 42, Value::value_t::number_integer},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(),
       Value::value_t::number_integer},
      {"9223372036854775808", std::uint64_t{9223372036854775808u}, Value::value_t::number_unsigned},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max(),
       Value::value_t::number_unsigned},
      {"18446744073709551616", 18446744073709551616.0, Value::value_t::number_float},
      {"-9223372036854775809", -9223372036854775809.0, Value::value_t::number_float},
      {"99999999999999999999", 1e20, Value::value_t::number_float},
      {"1.0", 1.0, Value::value_t::number_float},
      {"-0.5", -0.5, Value::value_t::number_float},
      {"1E+2", 100.0, Value::value_t::number_float},
      {"25e-1", 2.5, Value::value_t::number_float},
      {"0.30000000000000004", 0.1 + 0.2, Value::value_t::number_float},
      {"1e400", kInf, Value::value_t::number_float},
      {"-1e400", -kInf, Value::value_t::number_float},
      {"1e-400", 0.0, Value::value_t::number_float},
      {"Infinity", kInf, Value::value_t::number_float},
      {"-Infinity", -kInf, Value::value_t::number_float},
      {"\"plain\"", "plain", Value::value_t::string},
  };
  for (const Case& c : cases) {
    Value v = loads(c.text);
    EXPECT_EQ(v.type(), c.kind) << c.text;
    EXPECT_EQ(v, c.expected) << c.text;
  }
  // NaN is checked outside the table because it never compares equal to itself; "-0.0" is a float,
  // and its sign is checked with signbit.
  Value nan = loads("[NaN]");
  ASSERT_TRUE(nan[0].is_number_float());
  EXPECT_TRUE(std::isnan(nan[0].get<double>()));
  EXPECT_TRUE(std::signbit(loads("-0.0").get<double>()));
}

TEST(PyjsonLoads, DecodesStringEscapes) {
  struct Case {
    const char* name;
    const char* text;
    std::string expected;
  };
  // Each unpaired surrogate escape becomes U+FFFD (EF BF BD): a high one followed by a non-low
  // escape, two highs in a row, or a low one before a valid pair, which then decodes normally. A
  // byte-order mark is refused only at the start of the text; inside a string its three bytes are
  // kept.
  const Case cases[] = {
      {"two-character escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {"NUL escape", R"("a\u0000b")", std::string("a\0b", 3)},
      {"BMP escapes", R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
      {"surrogate pair", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {"raw UTF-8 and DEL", "\"\xC3\xA9\x7f\xF0\x9F\x98\x80\"", "\xC3\xA9\x7f\xF0\x9F\x98\x80"},
      {"raw byte-order mark inside a string", "\"\xEF\xBB\xBF\"", "\xEF\xBB\xBF"},
      {"lone high surrogate", R"("\ud800")", "\xEF\xBF\xBD"},
      {"lone low surrogate", R"("x\udc00y")", "x\xEF\xBF\xBDy"},
      {"high surrogate then letter", R"("\ud800\u0041")",
       "\xEF\xBF\xBD"
       "A"},
      {"two high surrogates", R"("\ud800\ud800")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"low before high", R"("\udc00\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(loads(c.text), Value(c.expected)) << c.name;
}

TEST(PyjsonLoads, ObjectsKeepDocumentOrderAndTheLastDuplicateWins) {
  EXPECT_EQ(dumps(loads(R"({"z": 1, "a": 2, "m": {"y": 0, "b": 0}})")),
            R"({"z": 1, "a": 2, "m": {"y": 0, "b": 0}})");
  // The repeated "a" takes the last value, 3, but keeps its first position, before "b".
  EXPECT_EQ(dumps(loads(R"({"a": 1, "b": 2, "a": 3})")), R"({"a": 3, "b": 2})");
  EXPECT_EQ(dumps(loads(R"({"a": {"x": 1}, "a": [], "c": null, "c": true})")),
            R"({"a": [], "c": true})");

  // Large objects as well (their members are looked up through an index).
  std::string text = "{";
  // 100 members exceed MemberIndex's threshold of 16, so the repeats of k0, k57 and k99 are found
  // through the hash index. The size stays 100 and each key keeps its first position.
  for (int i = 0; i < 100; ++i)
    text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
  text += R"("k0": "first again", "k57": "mid again", "k99": "last again"})";
  Value v = loads(text);
  ASSERT_EQ(v.size(), 100u);
  auto it = v.items().begin();
  EXPECT_EQ(it.key(), "k0");
  EXPECT_EQ(it.value(), "first again");
  EXPECT_EQ(std::next(v.items().begin(), 57).key(), "k57");
  EXPECT_EQ(v["k57"], "mid again");
  EXPECT_EQ(v["k56"], 56);
  EXPECT_EQ(std::next(v.items().begin(), 99).value(), "last again");
}

TEST(PyjsonLoads, RejectsALeadingByteOrderMark) {
  // The BOM is reported at char 0 whatever follows it, even when nothing follows.
  for (const char* text : {"\xEF\xBB\xBF{}", "\xEF\xBB\xBF", "\xEF\xBB\xBF 1"}) {
    try {
      loads(text);
      ADD_FAILURE() << "accepted a byte-order mark";
    } catch (const JsonDecodeError& e) {
      EXPECT_STREQ(e.what(),
                   "Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)");
    }
  }
}

TEST(PyjsonLoads, MalformedTextGivesMessageAndPosition) {
  struct Case {
    std::string text;
    const char* message;
  };
  // Each position is where reading stopped, counted in characters. "[01]" reads 0 and then finds
  // '1' where a ',' belongs (char 2). "1." and "1e" leave the marker unread, so it counts as extra
  // data. In an object, a trailing comma fails on the '}' as a missing property name.
  const Case cases[] = {
      {"", "Expecting value: line 1 column 1 (char 0)"},
      {" ", "Expecting value: line 1 column 2 (char 1)"},
      {"nul", "Expecting value: line 1 column 1 (char 0)"},
      {"nan", "Expecting value: line 1 column 1 (char 0)"},
      {"-", "Expecting value: line 1 column 1 (char 0)"},
      {"+1", "Expecting value: line 1 column 1 (char 0)"},
      {".5", "Expecting value: line 1 column 1 (char 0)"},
      {"[", "Expecting value: line 1 column 2 (char 1)"},
      {"[-]", "Expecting value: line 1 column 2 (char 1)"},
      {"[1", "Expecting ',' delimiter: line 1 column 3 (char 2)"},
      {"[1,", "Expecting value: line 1 column 4 (char 3)"},
      {"[1,]", "Expecting value: line 1 column 4 (char 3)"},
      {"[1,,2]", "Expecting value: line 1 column 4 (char 3)"},
      {"[1 2]", "Expecting ',' delimiter: line 1 column 4 (char 3)"},
      {"[01]", "Expecting ',' delimiter: line 1 column 3 (char 2)"},
      {"{", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"},
      {"{1:2}", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"},
      {"{'a':1}", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"},
      {"{\"a\":1,}", "Expecting property name enclosed in double quotes: line 1 column 8 (char 7)"},
      {"{\"a\"", "Expecting ':' delimiter: line 1 column 5 (char 4)"},
      {"{\"a\" 1}", "Expecting ':' delimiter: line 1 column 6 (char 5)"},
      {"{\"a\" : 1, \"b\"}", "Expecting ':' delimiter: line 1 column 14 (char 13)"},
      {"{\"a\":", "Expecting value: line 1 column 6 (char 5)"},
      {"{\"a\":1", "Expecting ',' delimiter: line 1 column 7 (char 6)"},
      {"{\"a\":1 \"b\":2}", "Expecting ',' delimiter: line 1 column 8 (char 7)"},
      {"\"abc", "Unterminated string starting at: line 1 column 1 (char 0)"},
      {"\"a\\", "Unterminated string starting at: line 1 column 1 (char 0)"},
      {"[\"a\", \"b", "Unterminated string starting at: line 1 column 7 (char 6)"},
      {"\"a\\x\"", "Invalid \\escape: line 1 column 3 (char 2)"},
      {"\"\\u12\"", "Invalid \\uXXXX escape: line 1 column 3 (char 2)"},
      {"\"\\u12G4\"", "Invalid \\uXXXX escape: line 1 column 3 (char 2)"},
      {"\"\\u1234", "Invalid \\uXXXX escape: line 1 column 3 (char 2)"},
      {"\"\\ud800\\u12x4\"", "Invalid \\uXXXX escape: line 1 column 9 (char 8)"},
      {"\"a\tb\"", "Invalid control character at: line 1 column 3 (char 2)"},
      {"\"a\nb\"", "Invalid control character at: line 1 column 3 (char 2)"},
      {"\"a\xFF\"", "Invalid UTF-8 at: line 1 column 3 (char 2)"},
      {"\"\xC3\xA9\xED\xA0\x80\"", "Invalid UTF-8 at: line 1 column 3 (char 2)"},
      {"\"\xE2\x82\"", "Invalid UTF-8 at: line 1 column 2 (char 1)"},
      {"\xFF", "Expecting value: line 1 column 1 (char 0)"},
      {"[1]x", "Extra data: line 1 column 4 (char 3)"},
      {"1 2", "Extra data: line 1 column 3 (char 2)"},
      {"01", "Extra data: line 1 column 2 (char 1)"},
      {"1.", "Extra data: line 1 column 2 (char 1)"},
      {"1e", "Extra data: line 1 column 2 (char 1)"},
      {"NaNx", "Extra data: line 1 column 4 (char 3)"},
      {"Infinityy", "Extra data: line 1 column 9 (char 8)"},
      {"{\"a\":1}}", "Extra data: line 1 column 8 (char 7)"},
      {"[\n1,\n2 x]", "Expecting ',' delimiter: line 3 column 3 (char 7)"},
      {"[\n  1,\n  ]", "Expecting value: line 3 column 3 (char 9)"},
      {"{\"a\":1}\n\n  x", "Extra data: line 3 column 3 (char 11)"},
      {"[1]\n]", "Extra data: line 2 column 1 (char 4)"},
      {"\r\n\t1 x", "Extra data: line 2 column 4 (char 5)"},
      // Positions count characters, not bytes.
      {"\"\xC3\xA9\" x", "Extra data: line 1 column 5 (char 4)"},
      {"\"\xF0\x9F\x98\x80\" 1", "Extra data: line 1 column 5 (char 4)"},
      {"{\"\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87\": 1 2}",
       "Expecting ',' delimiter: line 1 column 12 (char 11)"},
  };
  for (const Case& c : cases) {
    try {
      Value v = loads(c.text);
      ADD_FAILURE() << "accepted " << ::testing::PrintToString(c.text) << " as " << v.dump();
    } catch (const JsonDecodeError& e) {
      // Positions count characters, not bytes. In "\xF0\x9F\x98\x80" 1, the '1' is at byte 7 but
      // the four-byte character counts once, so the '1' is char 4, column 5.
      EXPECT_EQ(std::string(e.what()), c.message) << ::testing::PrintToString(c.text);
    }
  }
}

// A JsonDecodeError can be caught as a ValueError.
TEST(PyjsonLoads, DecodeErrorIsAValueError) { EXPECT_THROW(loads("{"), ValueError); }

TEST(PyjsonLoads, NestingUpToTheLimitReadsAndDeeperIsADecodeError) {
  // kMaxDepth nested arrays read and write back as the same text.
  std::string ok = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  EXPECT_EQ(dumps(loads(ok)), ok);

  std::string objects;
  for (int i = 0; i < kMaxDepth; ++i) objects += "{\"a\": ";
  objects += "1" + std::string(kMaxDepth, '}');
  // Objects have the same limit, each one nested as the only value of its parent.
  EXPECT_EQ(dumps(loads(objects)), objects);

  try {
    // The 1001st '[' is at depth 1000 and pos_ is still on it, byte 1000, hence column 1001.
    loads(std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']'));
    ADD_FAILURE() << "no error";
  } catch (const JsonDecodeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Maximum nesting depth exceeded: line 1 column 1001 (char 1000)");
  }
  // Far deeper input fails the same way instead of exhausting the stack.
  EXPECT_THROW(loads(std::string(1'000'000, '[')), JsonDecodeError);
  EXPECT_THROW(loads(std::string(500'000, '{')), JsonDecodeError);
}

// ---------------------------------------------------------------------------------------------
// Both ways

TEST(PyjsonRoundTrip, DumpsThenLoadsGivesTheSameValueAndText) {
  // One document that covers escapes, integer and float extremes, infinities, empty containers and
  // keys out of alphabetical order.
  Value v = Value::object();
  v["text"] = "quote \" backslash \\ controls \b\f\n\r\t\x01 DEL \x7f \xC3\xA9 \xF0\x9F\x98\x80";
  v["numbers"] = Value::array({0, -1, std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::uint64_t>::max(), 0.1, -0.0, 1e16, 1e-7,
                               5e-324, 1.7976931348623157e308, kInf, -kInf});
  v["empty"] = Value::object({{"list", Value::array()}, {"dict", Value::object()}});
  v["flags"] = Value::array({true, false, nullptr});
  v["z before a"] = Value::object({{"z", 1}, {"a", 2}});

  // Three layouts times two ASCII settings. Each text must read back to an equal value and dump
  // again to the identical text.
  for (std::optional<int> indent :
       {std::optional<int>(), std::optional<int>(0), std::optional<int>(2)}) {
    for (bool ascii : {true, false}) {
      std::string text = dumps(v, indent, ascii);
      Value back = loads(text);
      EXPECT_EQ(back, v);
      // Reading the text of UINT64_MAX must give the unsigned kind again.
      EXPECT_EQ(back["numbers"][3].type(), Value::value_t::number_unsigned);
      // -0.0 compares equal to 0.0, so its sign is checked on its own.
      EXPECT_TRUE(std::signbit(back["numbers"][5].get<double>()));
      EXPECT_EQ(dumps(back, indent, ascii), text);
    }
  }
}

TEST(PyjsonRoundTrip, EveryFloatReadsBackToTheSameBits) {
  // The seed is fixed, so every run checks the same sequence of doubles.
  std::mt19937_64 bits(20240521);
  int checked = 0;
  while (checked < 20000) {
    std::uint64_t raw = bits();
    double x;
    std::memcpy(&x, &raw, sizeof x);
    // Random bit patterns include NaNs and infinities; these are skipped and not counted toward
    // the 20000.
    if (!std::isfinite(x)) continue;
    ++checked;
    double back = loads(dumps(Value(x))).get<double>();
    std::uint64_t back_raw;
    std::memcpy(&back_raw, &back, sizeof back);
    // Comparing raw bits catches text that reads back to a neighbouring double or loses the sign
    // of zero.
    ASSERT_EQ(back_raw, raw) << dumps(Value(x));
  }
}

}  // namespace
}  // namespace plovet::base::pyjson
