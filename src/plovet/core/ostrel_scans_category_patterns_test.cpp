/*
 * Tests for the naming helpers, the file-extension counting and the category pattern discovery
 * scan. The scan tests drive the scan through a FakeDiscovery, which is given scripted answers by
 * method and by argument filters and keeps every call it receives. Each scan test writes into a
 * TempDir and reads the report back with read_report. The tests check the report's layout and the
 * exact order and arguments of the queries the scan makes.
 */
#include <gtest/gtest.h>

#include "fakes/fake_discovery.hpp"
#include "plovet/base/errors.hpp"
#include "plovet/core/ostrel_scans.hpp"
#include "support/scan_reports.hpp"
#include "support/test_support.hpp"

namespace plovet::core::ostrel_scans {
namespace {

using plovet::testing::FakeDiscovery;
using plovet::testing::json;
using plovet::testing::keys_of;
using plovet::testing::read_report;
using plovet::testing::TempDir;
using Words = std::vector<std::string>;

// Symbols with nothing but a "name", which is all the naming counts read.
Value named(std::initializer_list<std::string> names) {
  Value symbols = Value::array();
  for (const std::string& name : names) symbols.push_back({{"name", name}});
  return symbols;
}

// ---------------------------------------------------------------------------------------------
// Naming and file patterns
// ---------------------------------------------------------------------------------------------

TEST(ScanNaming, SplitsNamesAsCensusDoes) {
  // Each case pins a result of naming::split_words: acronyms stay together before a capital
  // ("JSON", "Response"), digits form a word of their own, and "SQL_Query" keeps only "Query".
  const std::pair<const char*, Words> cases[] = {
      {"IUserRepository", {"I", "User", "Repository"}},
      {"getJSONResponseCode", {"get", "JSON", "Response", "Code"}},
      {"OAuth2Client", {"O", "Auth", "2", "Client"}},
      {"PDFs", {"PD", "Fs"}},
      {"SQL_Query", {"Query"}},
      {"Map.Entry", {"Map", "Entry"}},
  };
  for (const auto& [name, words] : cases) EXPECT_EQ(_split_pascal_case(name), words) << name;
}

TEST(ScanNaming, SuffixAndPrefixLimits) {
  // The cases pin the bounds. A 20-letter suffix word is kept and a 21-letter one is not. A
  // 25-letter prefix word is kept because kLimits sets no greatest prefix length.
  const std::string twenty(19, 'a');  // "A" + 19 letters: a 20-letter word
  const std::string twenty_five(24, 'a');
  const std::pair<std::string, std::optional<std::string>> suffixes[] = {
      {"UserDTO", "DTO"},
      {"FileIO", std::nullopt},
      {"User" + ("A" + twenty), "A" + twenty},
      {"User" + ("A" + twenty + "a"), std::nullopt},
      {"Service", std::nullopt},
  };
  for (const auto& [name, suffix] : suffixes) EXPECT_EQ(_extract_suffix(name), suffix) << name;
  const std::pair<std::string, std::optional<std::string>> prefixes[] = {
      {"IFoo", "I"},
      {"aValue", std::nullopt},
      {"3DModel", std::nullopt},
      {"IOError", std::nullopt},
      {("A" + twenty_five) + "Service", "A" + twenty_five},  // no greatest length here
      {"CONSTANT", std::nullopt},
  };
  for (const auto& [name, prefix] : prefixes) EXPECT_EQ(_extract_prefix(name), prefix) << name;
}

TEST(DetectComponentPatterns, CountsSuffixesAndPrefixesWithTheScansLimits) {
  EXPECT_EQ(_detect_component_patterns(named({"UserService", "OrderService", "UserRepository",
                                              "IUserRepository", "IOrderService", "Ab"}))
                .dump(),
            json(R"({"suffixes": ["Service", "Repository"], "prefixes": ["User", "I"],
                     "suffix_counts": {"Service": 3, "Repository": 2},
                     "prefix_counts": {"User": 2, "I": 2, "Order": 1},
                     "total_analyzed": 5})")
                .dump());

  // The 35 names have 35 distinct suffix words (i = 0 gives "PreAxxSufAxx", i = 26 gives
  // "PreAxxxSufAxxx"), so suffix_counts is cut at kLimits' 30. All share the prefix "Pre".
  Value symbols = Value::array();
  for (int i = 0; i < 35; ++i) {
    const std::string word(1, static_cast<char>('A' + i % 26));
    const std::string tail = word + std::string(2 + i / 26, 'x');  // distinct words
    symbols.push_back({{"name", "Pre" + tail + "Suf" + tail}});
  }
  const Value patterns = _detect_component_patterns(symbols);
  EXPECT_EQ(patterns["suffix_counts"].size(), 30u);
  EXPECT_EQ(patterns["prefix_counts"].size(), 1u);  // all "Pre"
  EXPECT_EQ(patterns["prefixes"], Value({"Pre"}));
  EXPECT_EQ(patterns["total_analyzed"], 35);
  symbols = Value::array();
  // Prefixes "Prea" to "Prey" are 25 distinct words, so prefix_counts is cut at 20.
  for (int i = 0; i < 25; ++i) {
    symbols.push_back({{"name", "Pre" + std::string(1, static_cast<char>('a' + i)) + "Service"}});
  }
  EXPECT_EQ(_detect_component_patterns(symbols)["prefix_counts"].size(), 20u);
}

TEST(DetectFileExtensionPatterns, CountsExtensionsAndLanguages) {
  // Traced through _file_facts: "App.PY" and "b.py" give ".py": 2, and "archive.tar.gz" gives
  // ".gz". ".gitignore", "Makefile", "out." and the pathless record give no extension. A null,
  // empty or absent language adds nothing.
  EXPECT_EQ(
      _detect_file_extension_patterns(json(R"([
      {"path": "src/App.PY", "language": "go"}, {"path": "lib/archive.tar.gz", "language": "go"},
      {"path": ".gitignore", "language": "kotlin"}, {"path": "Makefile"},
      {"path": "build/out.", "language": null}, {"language": ""}, {"path": "b.py"}])"))
          .dump(),
      json(R"({"extensions": {".py": 2, ".gz": 1}, "languages": {"go": 2, "kotlin": 1}})").dump());
  EXPECT_EQ(_detect_file_extension_patterns(Value::array()).dump(),
            R"({"extensions":{},"languages":{}})");
  // A null path, a numeric path and a record that is not an object each end the count with
  // TypeError.
  for (const char* files : {R"([{"path": null}])", R"([{"path": 1}])", R"([3])"}) {
    EXPECT_THROW(_detect_file_extension_patterns(json(files)), plovet::base::TypeError) << files;
  }
}

// ---------------------------------------------------------------------------------------------
// The scan
// ---------------------------------------------------------------------------------------------

// Classes, interfaces and types whose suffixes are Service (3), Repository (2) and SERVICE (2).
void script_symbols(FakeDiscovery& d) {
  // Every scan first checks that the index is usable.
  d.answer("check_availability", FakeDiscovery::ready());
  d.answer("search_symbols", {{"query", "%"}, {"kind", "class"}},
           FakeDiscovery::paged("symbols", named({"UserService", "OrderService", "AuthService"})));
  d.answer("search_symbols", {{"query", "%"}, {"kind", "interface"}},
           FakeDiscovery::paged("symbols", named({"IUserRepository", "IOrderRepository"})));
  d.answer("search_symbols", {{"query", "%"}, {"kind", "type"}},
           FakeDiscovery::paged("symbols", named({"AuthSERVICE", "UserSERVICE"})));
}

// The %Service answer serves both the fixed "services" category and the discovered
// "discovered_service", so the same two records appear in each.
TEST(CategoryPatternsScan, DiscoversCategoriesFromSuffixesAndSearchesThemAfterTheFixedOnes) {
  TempDir tmp;
  FakeDiscovery d;
  // Registered before the scripted answers below, this empty answer is meant for the searches they
  // do not match.
  d.answer("search_symbols", FakeDiscovery::paged("symbols", Value::array()));
  script_symbols(d);
  d.answer("list_files", FakeDiscovery::paged("files", json(R"([
      {"path": "u.py", "language": "python"}, {"path": "README.md"}])")));
  d.answer("search_symbols", {{"query", "%Service"}}, FakeDiscovery::paged("symbols", json(R"([
      {"name": "UserService", "fqn": "u.UserService", "file": "u.py", "line": 1, "kind": "class"},
      {"name": "OrderService", "fqn": "o.OrderService", "file": ""}])")));
  // The failing %Repository search leaves out both "repositories" and "discovered_repository".
  d.answer("search_symbols", {{"query", "%Repository"}}, FakeDiscovery::fail("boom"));
  d.answer("get_components", FakeDiscovery::ok(json(R"({"components": [{"name": "core"}]})")));
  d.answer("get_dependencies", FakeDiscovery::ok(json(R"({"dependencies": ["x"]})")));

  const Value result = _category_patterns_scan_with(d, tmp / "data");

  // patterns_discovered is 6: three suffixes and three prefixes. categories_found is 2 and
  // total_symbols is 4, because the two Service records count once in each category.
  EXPECT_EQ(result.dump(), Value({{"success", true},
                                  {"patterns_discovered", 6},
                                  {"categories_found", 2},
                                  {"total_symbols", 4},
                                  {"components", 1},
                                  {"output", (tmp / "data/category-patterns.json").string()}})
                               .dump());
  // OrderService's empty file keeps it out of "files" (the pattern scan passes false), and its
  // missing line and kind come back as null.
  const Value services = json(R"({"count": 2, "symbols": [
      {"name": "UserService", "fqn": "u.UserService", "file": "u.py", "line": 1, "kind": "class"},
      {"name": "OrderService", "fqn": "o.OrderService", "file": "", "line": null, "kind": null}],
      "files": ["u.py"]})");
  // "SERVICE" becomes the key "discovered_service" again. It is skipped as a category but listed a
  // second time among the discovered names.
  const Value expected = {
      {"pattern_discovery", json(R"({"mode": "generic", "total_symbols_analyzed": 7,
          "suffixes": ["Service", "Repository", "SERVICE"], "prefixes": ["User", "Auth", "I"],
          "suffix_counts": {"Service": 3, "Repository": 2, "SERVICE": 2},
          "prefix_counts": {"User": 2, "Auth": 2, "I": 2, "Order": 1}})")},
      {"file_patterns", json(R"({"extensions": {".py": 1, ".md": 1},
                                 "languages": {"python": 1}})")},
      {"categories", {{"services", services}, {"discovered_service", services}}},
      {"total_category_symbols", 4},
      {"components", json(R"([{"name": "core"}])")},
      {"dependencies", json(R"(["x"])")},
      {"default_patterns_searched", _default_category_names()},
      {"discovered_patterns_searched",
       json(R"(["discovered_service", "discovered_repository", "discovered_service"])")}};
  EXPECT_EQ(read_report(tmp / "data", CATEGORY_REPORT).dump(), expected.dump());

  // The queries: availability, the three kinds, the files, the 39 fixed patterns and the two
  // discovered ones (classes only), then components before dependencies.
  std::vector<std::string> expected_methods{"check_availability"};
  expected_methods.insert(expected_methods.end(), 3, "search_symbols");
  expected_methods.push_back("list_files");
  expected_methods.insert(expected_methods.end(), 41, "search_symbols");
  expected_methods.push_back("get_components");
  expected_methods.push_back("get_dependencies");
  EXPECT_EQ(d.methods(), expected_methods);
  EXPECT_EQ(d.calls[1].args.dump(), R"({"query":"%","kind":"class","limit":500})");
  EXPECT_EQ(d.calls[3].args.dump(), R"({"query":"%","kind":"type","limit":500})");
  // The file listing asks for stats, and its other filters stay null.
  EXPECT_EQ(d.calls[4].args.dump(),
            R"({"pattern":null,"path":null,"component":null,"include_stats":true,"limit":500})");
  EXPECT_EQ(d.calls[44].args.dump(), R"({"query":"%Service","kind":"class","limit":100})");
  EXPECT_EQ(d.calls[45].args.dump(), R"({"query":"%Repository","kind":"class","limit":100})");
}

// Twenty suffixes "Sufa" to "Suft" each occur twice (with "One" and "Two"), so every one is a
// leading suffix. Only the first fifteen, up to "Sufo", become categories.
TEST(CategoryPatternsScan, OnlyTheFirstFifteenSuffixesBecomeCategories) {
  TempDir tmp;
  FakeDiscovery d;
  d.answer("check_availability", FakeDiscovery::ready());
  Value symbols = Value::array();
  for (int i = 0; i < 20; ++i) {
    const std::string suffix = "Suf" + std::string(1, static_cast<char>('a' + i));
    for (const char* prefix : {"One", "Two"}) symbols.push_back({{"name", prefix + suffix}});
  }
  d.answer("search_symbols", FakeDiscovery::paged("symbols", Value::array()));
  d.answer("search_symbols", {{"query", "%"}, {"kind", "class"}},
           FakeDiscovery::paged("symbols", symbols));

  const Value result = _category_patterns_scan_with(d, tmp / "data");

  // patterns_discovered counts all 20 suffixes plus the prefixes "One" and "Two", not only the 15
  // searched.
  EXPECT_EQ(result["patterns_discovered"], 20 + 2);
  const Value report = read_report(tmp / "data", CATEGORY_REPORT);
  ASSERT_EQ(report["discovered_patterns_searched"].size(), 15u);
  EXPECT_EQ(report["discovered_patterns_searched"][14], "discovered_sufo");
  // Every category search returns the empty catch-all answer, so no category is reported.
  EXPECT_EQ(report["categories"], Value::object());
  std::vector<std::string> searched;
  for (const auto& call : d.calls) {
    // Limit 100 marks a category search; the kind searches use 500.
    if (call.method == "search_symbols" && call.args["limit"] == 100) {
      searched.push_back(call.args["query"]);
    }
  }
  ASSERT_EQ(searched.size(), 39u + 15u);
  // The discovered searches come straight after the 39 fixed ones, in suffix order.
  EXPECT_EQ(searched[39], "%Sufa");
  EXPECT_EQ(searched.back(), "%Sufo");
}

TEST(CategoryPatternsScan, AnEmptyIndexStillSearchesTheFixedCategoriesAndRunsAgainAlike) {
  // Each run uses a fresh TempDir and fake, and both runs must give the same result.
  for (int run = 0; run < 2; ++run) {
    TempDir tmp;
    FakeDiscovery d;
    d.answer("check_availability", FakeDiscovery::ready());
    d.answer("search_symbols", {{"kind", "class"}, {"limit", 100}},
             FakeDiscovery::paged("symbols", Value::array()));

    const Value result = _category_patterns_scan_with(d, tmp / "data");

    EXPECT_EQ(result["patterns_discovered"], 0);
    EXPECT_EQ(result["categories_found"], 0);
    const Value report = read_report(tmp / "data", CATEGORY_REPORT);
    EXPECT_EQ(report["pattern_discovery"].dump(),
              R"({"mode":"generic","total_symbols_analyzed":0,"suffixes":[],"prefixes":[],)"
              R"("suffix_counts":{},"prefix_counts":{}})");
    EXPECT_EQ(report["file_patterns"].dump(), R"({"extensions":{},"languages":{}})");
    EXPECT_EQ(report["discovered_patterns_searched"], Value::array());
    // The calls are the availability check, three kind searches, the file listing, 39 fixed
    // category searches, and components and dependencies. No discovered search is made.
    EXPECT_EQ(d.calls.size(), 1u + 3u + 1u + 39u + 2u);
    EXPECT_EQ(CATEGORY_PATTERNS().size(), 12u);
  }
}

// Both scans write the same report file. Each one replaces it whole, so the keys are always those
// of the scan that ran last.
TEST(CategoryScans, TheScanThatRanLastDecidesTheLayout) {
  TempDir tmp;
  FakeDiscovery d;
  // The catch-all answer and script_symbols serve both scans.
  d.answer("search_symbols", FakeDiscovery::paged("symbols", Value::array()));
  script_symbols(d);
  const std::vector<std::string> category_layout{"categories", "total_symbols", "components",
                                                 "dependencies", "patterns_searched"};
  const std::vector<std::string> patterns_layout{"pattern_discovery",
                                                 "file_patterns",
                                                 "categories",
                                                 "total_category_symbols",
                                                 "components",
                                                 "dependencies",
                                                 "default_patterns_searched",
                                                 "discovered_patterns_searched"};

  _category_scan_with(d, tmp / "data");
  EXPECT_EQ(keys_of(read_report(tmp / "data", CATEGORY_REPORT)), category_layout);
  _category_patterns_scan_with(d, tmp / "data");
  EXPECT_EQ(keys_of(read_report(tmp / "data", CATEGORY_REPORT)), patterns_layout);
  _category_scan_with(d, tmp / "data");
  EXPECT_EQ(keys_of(read_report(tmp / "data", CATEGORY_REPORT)), category_layout);
}

// AGuard's file is null and BGuard has none; _pick_members turns both into null, which the pattern
// scan keeps out of "files".
TEST(CategoryPatternsScan, ARecordWithAFileOfNullIsNotListedAmongTheFiles) {
  TempDir tmp;
  FakeDiscovery d;
  d.answer("check_availability", FakeDiscovery::ready());
  d.answer("search_symbols", FakeDiscovery::paged("symbols", Value::array()));
  d.answer("search_symbols", {{"query", "%Guard"}}, FakeDiscovery::paged("symbols", json(R"([
      {"name": "AGuard", "fqn": "a", "file": null}, {"name": "BGuard", "fqn": "b"}])")));
  _category_patterns_scan_with(d, tmp / "data");
  const Value guards = read_report(tmp / "data", CATEGORY_REPORT)["categories"]["guards"];
  // The records count twice because their fqns "a" and "b" differ, even though neither lists a
  // file.
  EXPECT_EQ(guards["count"], 2);
  EXPECT_EQ(guards["files"], Value::array());
}

}  // namespace
}  // namespace plovet::core::ostrel_scans
