// The query engine: tool names, argument checks from the command line and from JSON.

#include "talmeq_ostrel/tools/engine.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <vector>

#include "talmeq_ostrel/tools/table.hpp"

namespace talmeq_ostrel::engine {
namespace {

// Looks a tool up in the table and throws runtime_error carrying the name when find_tool gives
// nullptr, so a misspelt tool name fails the test instead of dereferencing a null pointer.
const Tool& tool(const char* name) {
  const Tool* t = find_tool(name);
  if (!t) throw std::runtime_error(name);
  return *t;
}

// The kebab-case and snake_case spellings must give the very same Tool pointer, not two equal
// entries; an unknown name gives nullptr.
TEST(Engine, FindsToolsByEitherName) {
  EXPECT_EQ(find_tool("search-symbols"), find_tool("search_symbols"));
  EXPECT_NE(find_tool("index-status"), nullptr);
  EXPECT_EQ(find_tool("no-such-tool"), nullptr);
}

TEST(Engine, FlagsTakeTheNextArgumentVerbatimAndGetDefaults) {
  // "-x" follows --query, so it is taken as the query's value and not as a flag. The record lists
  // defaults and given arguments in the table's order, not the order they were given: file_pattern
  // comes after the defaulted is_regex and source_only.
  Value a = args_from_flags(tool("search-code"), {"--query", "-x", "--file-pattern", "**/*.py"});
  EXPECT_EQ(
      a.dump(),
      R"({"query":"-x","is_regex":false,"source_only":true,"file_pattern":"**/*.py","limit":100,"offset":0})");
  // The text "false" becomes a boolean, and "class,method" is split at the comma into a list of
  // two texts.
  Value b = args_from_flags(tool("get-file-symbols"), {"--path", "a.py", "--include-private",
                                                       "false", "--kinds", "class,method"});
  EXPECT_EQ(b.dump(), R"({"path":"a.py","include_private":false,"kinds":["class","method"]})");
  // An empty list flag gives an empty array, not a list holding one empty text.
  Value c = args_from_flags(tool("get-file-symbols"), {"--path", "a.py", "--kinds", ""});
  EXPECT_EQ(c["kinds"], Value::array());
}

// Every case must be refused as UsageError. A limit of 0 or 10001 falls outside the bounds. A
// since value without a unit, one with extra text, and one that looks like a flag are all refused,
// and "author" is not an allowed group-by.
TEST(Engine, RefusesBadRequestsAsUsageErrors) {
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"search-symbols", {}},                                    // missing query
      {"search-symbols", {"--query"}},                           // flag without value
      {"search-symbols", {"--query", "x", "--nope", "1"}},       // unknown flag
      {"search-symbols", {"--query", "x", "--limit", "ten"}},    // not an integer
      {"search-symbols", {"--query", "x", "--limit", "0"}},      // below the bounds
      {"search-symbols", {"--query", "x", "--limit", "10001"}},  // above the bounds
      {"list-files", {"--include-stats", "True"}},               // booleans are true/false
      {"get-hotspots", {"--since", "30"}},
      {"get-hotspots", {"--since", "30d; rm -rf /"}},
      {"get-hotspots", {"--since", "--all"}},
      {"get-hotspots", {"--group-by", "author"}},
  };
  for (const auto& [name, argv] : cases)
    EXPECT_THROW(args_from_flags(tool(name), argv), UsageError) << name;
  // This accepted since value shows that the refusals above come from the form of the value, and
  // not from every value being refused.
  EXPECT_NO_THROW(args_from_flags(tool("get-hotspots"), {"--since", "12w"}));
}

TEST(Engine, JsonArgumentsAreTypedAndNullCountsAsAbsent) {
  Value a = args_from_json(tool("list-files"),
                           {{"include_stats", true}, {"pattern", nullptr}, {"limit", 5}});
  // The null pattern counts as absent and, having no default, is left out of the record; offset 0
  // still comes from its default.
  EXPECT_EQ(a.dump(), R"({"include_stats":true,"limit":5,"offset":0})");
  // JSON arguments are typed: the text "true" is not a boolean, although the flag form accepts it.
  EXPECT_THROW(args_from_json(tool("list-files"), {{"include_stats", "true"}}), UsageError);
  EXPECT_THROW(args_from_json(tool("list-files"), {{"bogus", 1}}), UsageError);
  EXPECT_THROW(args_from_json(tool("list-files"), Value::array()), UsageError);
  // kinds must be a list of texts, so a list of numbers is refused.
  EXPECT_THROW(args_from_json(tool("get-file-symbols"), {{"path", "a"}, {"kinds", {1, 2}}}),
               UsageError);
}

// Both to_json and write_json must match the library's compact dump with the replace error
// handler, byte for byte. With that handler the invalid bytes \xff and the cut-off \xc3 each
// become U+FFFD.
TEST(Engine, AnswerTextIsTheLibrarysCompactTextByteForByte) {
  std::vector<Value> cases = {
      nullptr,
      true,
      Value::array(),
      Value::object(),
      0,
      -42,
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::uint64_t>::max(),
      1.5,
      -0.1,
      1e300,
      "plain ascii ~ {}[]",
      "quote \" backslash \\ slash /",
      "tab\tnewline\ncr\rcontrol\x01\x1f del\x7f",
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
      "bad \xff utf-8 \xc3 cut",
      Value::parse(R"({"k\"ey":[1,-2,3.25,"x",{"n":null,"t":false}],"":[[],{}]})"),
  };
  std::string every_ascii_byte;
  // Every ASCII byte, control characters and DEL among them, goes through the escaping.
  for (int c = 0; c < 0x80; ++c) every_ascii_byte += static_cast<char>(c);
  cases.push_back(every_ascii_byte);
  // A two-byte UTF-8 character after the escapes checks that valid multi-byte text passes through
  // unchanged.
  cases.push_back(every_ascii_byte + "\xc3\xa9");
  // Large enough for write_json to hand its text on in several pieces, nested arrays among them.
  Value large = Value::array();
  for (int i = 0; i < 3000; ++i) large.push_back({{"item", i}, {"of", cases}, {"bytes", {i, "x"}}});
  cases.push_back(large);
  for (const Value& value : cases) {
    // The same value is checked again under a key that has non-ASCII and a tab, and twice inside
    // an array, so escaping of keys and nesting are covered.
    Value in_record = {{"caf\xc3\xa9\t", value}, {"list", {value, value}}};
    for (const Value& v : {value, in_record}) {
      // An indent of -1 gives compact output, and false leaves non-ASCII unescaped.
      std::string expected = v.dump(-1, ' ', false, Value::error_handler_t::replace);
      EXPECT_EQ(to_json(v), expected);
      std::ostringstream written;
      write_json(v, written);
      EXPECT_EQ(written.str(), expected);
    }
  }
}

TEST(Engine, ToolListHasItsSummariesInOneColumn) {
  // Each line: two spaces, the name, at least two spaces, the summary, in the same column.
  std::string text = tools_help();
  size_t column = 0, lines = 0;
  // Walks the text one line at a time; start moves to the byte after each newline.
  for (size_t start = 0; start < text.size(); start = text.find('\n', start) + 1) {
    std::string line = text.substr(start, text.find('\n', start) - start);
    // The name starts after the two-space indent and ends at the next space.
    size_t name_end = line.find(' ', 2);
    ASSERT_NE(name_end, std::string::npos) << line;
    EXPECT_NE(find_tool(line.substr(2, name_end - 2)), nullptr) << line;
    EXPECT_EQ(line.substr(name_end, 2), "  ") << line;
    size_t summary = line.find_first_not_of(' ', name_end);
    // The first line's summary position sets the column that every later line must share.
    if (lines++ == 0) column = summary;
    EXPECT_EQ(summary, column) << line;
  }
  // One line per tool in TOOLS(), no more and no fewer.
  EXPECT_EQ(lines, tools::TOOLS().size());
}

}  // namespace
}  // namespace talmeq_ostrel::engine
