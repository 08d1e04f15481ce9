/*
 * Tests the tool table's lookup and argument parsing: tools are found by their dashed or
 * underscored name, and command-line flags become typed arguments with defaults filled in.
 * Malformed flags are rejected as UsageError, and JSON arguments are type-checked, with null
 * treated as absent.
 */
#include "talmeq_ostrel/engine.hpp"

#include <gtest/gtest.h>

namespace talmeq_ostrel::engine {
namespace {

// Throws with the name when lookup fails, so a missing tool fails the test instead of
// dereferencing null.
const Tool& tool(const char* name) {
  const Tool* t = find_tool(name);
  if (!t) throw std::runtime_error(name);
  return *t;
}

TEST(Engine, FindsToolsByEitherName) {
  // Both spellings must resolve to the very same table entry pointer.
  EXPECT_EQ(find_tool("search-symbols"), find_tool("search_symbols"));
  EXPECT_NE(find_tool("index-status"), nullptr);
  EXPECT_EQ(find_tool("no-such-tool"), nullptr);
}

TEST(Engine, FlagsTakeTheNextArgumentVerbatimAndGetDefaults) {
  // "-x" after --query is taken as the value rather than as a flag. The dump lists keys in one
  // fixed order, not in the order the flags were given: file_pattern comes after the defaulted
  // is_regex and source_only.
  Value a = args_from_flags(tool("search-code"), {"--query", "-x", "--file-pattern", "**/*.py"});
  EXPECT_EQ(
      a.dump(),
      R"({"query":"-x","is_regex":false,"source_only":true,"file_pattern":"**/*.py","limit":100,"offset":0})");
  Value b = args_from_flags(tool("get-file-symbols"), {"--path", "a.py", "--include-private",
                                                       "false", "--kinds", "class,method"});
  EXPECT_EQ(b.dump(), R"({"path":"a.py","include_private":false,"kinds":["class","method"]})");
  // An empty --kinds value yields an empty list, not a list holding one empty string.
  Value c = args_from_flags(tool("get-file-symbols"), {"--path", "a.py", "--kinds", ""});
  EXPECT_EQ(c["kinds"], Value::array());
}

TEST(Engine, RefusesBadRequestsAsUsageErrors) {
  // Every case must throw UsageError. The cases cover a missing query, a flag without a value, an
  // unknown flag, a non-integer, limits of 0 and 10001, and capitalised booleans. They also cover
  // --since without a unit, with shell text, or given a flag-like value, and an unknown
  // --group-by.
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
  // A count followed by a unit letter, such as "12w", is accepted.
  EXPECT_NO_THROW(args_from_flags(tool("get-hotspots"), {"--since", "12w"}));
}

TEST(Engine, JsonArgumentsAreTypedAndNullCountsAsAbsent) {
  // The null pattern is dropped rather than stored. offset gets its default, while pattern, having
  // no default, stays absent.
  Value a = args_from_json(tool("list-files"),
                           {{"include_stats", true}, {"pattern", nullptr}, {"limit", 5}});
  EXPECT_EQ(a.dump(), R"({"include_stats":true,"limit":5,"offset":0})");
  // A string is not converted to a boolean. Unknown keys, a non-object argument set and non-string
  // kinds are each rejected.
  EXPECT_THROW(args_from_json(tool("list-files"), {{"include_stats", "true"}}), UsageError);
  EXPECT_THROW(args_from_json(tool("list-files"), {{"bogus", 1}}), UsageError);
  EXPECT_THROW(args_from_json(tool("list-files"), Value::array()), UsageError);
  EXPECT_THROW(args_from_json(tool("get-file-symbols"), {{"path", "a"}, {"kinds", {1, 2}}}),
               UsageError);
}

}  // namespace
}  // namespace talmeq_ostrel::engine
