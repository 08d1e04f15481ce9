// The tools of the table run on a small indexed repository: their answers, filters and pages.

#include "talmeq_ostrel/tools/table.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "support/ostrel_fixture.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"

namespace talmeq_ostrel::tools {
namespace {

using plovet::testing::TempDir;

// One indexed fixture for the whole suite: the tools only read it.
class Tools : public ::testing::Test {
 protected:
  // Builds the fixture repository once for the whole suite and indexes it before any test runs.
  // The TempDir lives on the heap behind a static so that it outlives the individual tests, and
  // TearDownTestSuite deletes it.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    plovet::testing::make_ostrel_fixture(dir_->path());
    indexer::refresh_locked(dir_->path());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Runs a tool the way a client would: it finds the tool by name, opens the fixture's store, and
  // turns the JSON arguments into the checked record through args_from_json, so defaults and
  // validators apply. Each call opens its own Db.
  static Value query(const char* tool, const Value& arguments = Value::object()) {
    const engine::Tool* t = engine::find_tool(tool);
    store::Db db = store::Db::open(dir_->path(), false);
    return engine::call(*t, {db, dir_->path()}, engine::args_from_json(*t, arguments));
  }
  // Collects one string field from each item in answer order, so the comparisons check the order
  // as well as the membership; `at` throws when an item lacks the key.
  static std::vector<std::string> column(const Value& items, const char* key) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.at(key).get<std::string>());
    return out;
  }
  static TempDir* dir_;
};
TempDir* Tools::dir_ = nullptr;

using V = std::vector<std::string>;

// The fixture holds 17 indexed files, four of them Python; the later paging and one-year hotspot
// counts rely on the same 17.
TEST_F(Tools, IndexStatusIsReadyWithCounts) {
  Value s = query("index-status");
  EXPECT_EQ(s["status"], "ready");
  EXPECT_EQ(s["health"], "healthy");
  EXPECT_EQ(s["files_indexed"], 17);
  EXPECT_GT(s["symbols_indexed"].get<int>(), 10);
  EXPECT_EQ(s["languages"]["python"], 4);
}

// A `path` filter matches whole folder names only, so "src/we" finds nothing even though "src/web"
// starts with it. The symbol_count of 5 for service.py matches the five names get-file-symbols
// lists for that file.
TEST_F(Tools, ListFilesFiltersByGlobFolderAndComponent) {
  EXPECT_EQ(
      column(query("list-files", {{"pattern", "**/*.py"}})["files"], "path"),
      (V{"src/app/__init__.py", "src/app/service.py", "src/app/util.py", "tests/test_service.py"}));
  EXPECT_EQ(column(query("list-files", {{"pattern", "**/*.env*"}})["files"], "path"), (V{".env"}));
  EXPECT_EQ(column(query("list-files", {{"pattern", "**/config/**"}})["files"], "path"),
            (V{"config/app.yaml"}));
  EXPECT_EQ(column(query("list-files", {{"path", "src/web"}})["files"], "path"),
            (V{"src/web/App.ts", "src/web/format.ts"}));
  EXPECT_EQ(column(query("list-files", {{"path", "src/we"}})["files"], "path"), V{});
  Value f = query("list-files", {{"pattern", "src/app/service.py"}})["files"][0];
  EXPECT_EQ(f["language"], "python");
  EXPECT_EQ(f["symbol_count"], 5);
  EXPECT_EQ(f["component"], "src/app");
  EXPECT_EQ(column(query("list-files", {{"component", "src/web"}})["files"], "path"),
            (V{"src/web/App.ts", "src/web/format.ts"}));
  EXPECT_FALSE(
      query("list-files", {{"include_stats", false}})["files"][0].contains("symbol_count"));
}

// With 17 files and pages of 5, offsets 0, 5, 10 and 15 give 5, 5, 5 and 2 items. has_more is true
// for the first three (10, 15 and 20 against 17 gives true, true, false for the last), and joining
// the pages must reproduce the single large page exactly.
TEST_F(Tools, PagesHoldExactlyTheItemsThatRemain) {
  Value all = query("list-files", {{"limit", 1000}});
  ASSERT_EQ(all["total_count"], 17);
  ASSERT_EQ(all["has_more"], false);
  V joined;
  for (int offset = 0; offset < 17; offset += 5) {
    Value page = query("list-files", {{"limit", 5}, {"offset", offset}});
    EXPECT_EQ(page["files"].size(), static_cast<size_t>(std::min(5, 17 - offset)));
    EXPECT_EQ(page["total_count"], 17);
    EXPECT_EQ(page["has_more"], offset + 5 < 17);
    for (auto& p : column(page["files"], "path")) joined.push_back(p);
  }
  EXPECT_EQ(joined, column(all["files"], "path"));
  // An offset past all matches gives an empty page with has_more false rather than an error;
  // search_symbols returns early when the page range is empty.
  Value beyond = query("search-symbols", {{"query", "%"}, {"offset", 10000}});
  EXPECT_EQ(beyond["symbols"].size(), 0u);
  EXPECT_EQ(beyond["has_more"], false);
}

// "%Service" becomes the GLOB "*Service". GLOB is case-sensitive, so "%service" finds only
// make_service and "%SERVICE" finds nothing.
TEST_F(Tools, SearchSymbolsMatchesNamePatternsCaseSensitively) {
  Value r = query("search-symbols", {{"query", "%Service"}});
  EXPECT_EQ(column(r["symbols"], "fqn"), (V{"app.service.UserService", "com.acme.OrderService"}));
  Value s = r["symbols"][0];
  EXPECT_EQ(s["name"], "UserService");
  EXPECT_EQ(s["file"], "src/app/service.py");
  EXPECT_EQ(s["line"], 5);
  EXPECT_EQ(s["kind"], "class");
  EXPECT_EQ(column(query("search-symbols", {{"query", "%service"}})["symbols"], "name"),
            (V{"make_service"}));
  EXPECT_EQ(query("search-symbols", {{"query", "%SERVICE"}})["total_count"], 0);
  // A query of only "%" adds no name condition at all, so the kind filter alone picks the symbols.
  EXPECT_EQ(
      column(query("search-symbols", {{"query", "%"}, {"kind", "interface"}})["symbols"], "name"),
      (V{"Shape"}));
  EXPECT_EQ(column(query("search-symbols", {{"query", "%"}, {"kind", "type"}})["symbols"], "name"),
            (V{"Id"}));
  EXPECT_EQ(column(query("search-symbols", {{"query", "make_%"}})["symbols"], "name"),
            (V{"make_service"}));
  // The query "[*]" becomes "[[][*]]", which matches only the literal text "[*]", and no symbol is
  // named that.
  EXPECT_EQ(query("search-symbols", {{"query", "[*]"}})["total_count"], 0);
}

// Symbols come in line order. With include_private false and kinds ["method"], both filters apply:
// _hidden is dropped by its underscore and the other kinds by the list, leaving handle. A leading
// "./" in the path is still accepted.
TEST_F(Tools, FileSymbolsAndImports) {
  Value all = query("get-file-symbols", {{"path", "src/app/service.py"}});
  EXPECT_EQ(column(all["symbols"], "name"),
            (V{"UserService", "handle", "_hidden", "make_service", "x"}));
  EXPECT_EQ(all["symbols"][0]["inherits"], Value::array({"BaseService"}));
  Value pub =
      query("get-file-symbols",
            {{"path", "./src/app/service.py"}, {"include_private", false}, {"kinds", {"method"}}});
  EXPECT_EQ(column(pub["symbols"], "name"), (V{"handle"}));

  // The relative import of format.ts is resolved to that file, while "react" has no file and is
  // flagged external.
  Value imports = query("get-file-imports", {{"path", "src/web/App.ts"}});
  ASSERT_EQ(imports["imports"].size(), 2u);
  EXPECT_EQ(imports["imports"][0]["resolved"], "src/web/format.ts");
  EXPECT_EQ(imports["imports"][1]["module"], "react");
  EXPECT_EQ(imports["imports"][1]["external"], true);
  Value by = query("get-file-imports", {{"path", "src/app/service.py"}});
  EXPECT_EQ(column(by["imported_by"], "path"), (V{"tests/test_service.py"}));
  EXPECT_EQ(query("get-file-imports", {{"path", "pkg/lib/lib.go"}})["imported_by"][0]["path"],
            "cmd/tool/main.go");
}

// Absolute paths, paths climbing out of the root, a missing file, the empty path and a folder
// ("src/app" is no file) are all refused by both file tools.
TEST_F(Tools, PathArgumentsStayInsideTheIndex) {
  for (const char* path :
       {"/etc/passwd", "../outside.py", "src/../../x", "src/app/missing.py", "", "src/app"}) {
    EXPECT_THROW(query("get-file-symbols", {{"path", path}}), engine::ToolError) << path;
    EXPECT_THROW(query("get-file-imports", {{"path", path}}), engine::ToolError) << path;
  }
  EXPECT_THROW(query("list-files", {{"path", "../"}}), engine::ToolError);
  EXPECT_THROW(query("list-files", {{"path", "/tmp"}}), engine::ToolError);
}

// Every tool that takes a component refuses a name that is none, naming it; "" stands for every
// component.
TEST_F(Tools, AnUnknownComponentIsAFailureThatNamesIt) {
  // The expected list at the end pins the set of tools with a `component` parameter, so adding one
  // to the table also means adding it here.
  std::vector<std::string> checked;
  for (const auto& tool : TOOLS()) {
    if (std::none_of(tool.params.begin(), tool.params.end(),
                     [](const engine::Param& p) { return p.name == "component"; }))
      continue;
    checked.push_back(tool.name);
    try {
      query(tool.name.c_str(), {{"component", "src/nowhere"}});
      ADD_FAILURE() << tool.name << " answered";
    } catch (const engine::ToolError& e) {
      EXPECT_STREQ(e.what(), "Component not found: src/nowhere") << tool.name;
    }
    EXPECT_NO_THROW(query(tool.name.c_str(), {{"component", "src/web"}})) << tool.name;
    EXPECT_NO_THROW(query(tool.name.c_str(), {{"component", ""}})) << tool.name;
  }
  EXPECT_EQ(checked, (V{"list-files", "get-dependencies", "get-dead-code"}));
}

TEST_F(Tools, SearchCodeLiteralRegexAndFilters) {
  Value literal = query("search-code", {{"query", "TODO"}});
  EXPECT_EQ(column(literal["matches"], "file"), (V{"src/app/util.py"}));
  Value m = literal["matches"][0];
  EXPECT_EQ(m["line"], 2);
  EXPECT_EQ(m["column"], 17);
  EXPECT_EQ(m["match"], "TODO");
  EXPECT_EQ(
      column(query("search-code", {{"query", "TODO"}, {"source_only", false}})["matches"], "file"),
      (V{"docs/guide.md", "src/app/util.py"}));
  Value regex = query("search-code", {{"query", "class \\w+Service"}, {"is_regex", true}});
  EXPECT_EQ(column(regex["matches"], "file"),
            (V{"src/app/service.py", "src/main/java/com/acme/OrderService.java"}));
  EXPECT_EQ(
      column(query("search-code", {{"query", "class"}, {"file_pattern", "**/*.java"}})["matches"],
             "file"),
      (V{"src/main/java/com/acme/OrderService.java", "src/main/java/com/acme/model/Order.java"}));
}

TEST_F(Tools, SearchCodeRefusesBadAndCatastrophicPatterns) {
  // An unbalanced group and a 2000-character pattern are both refused, as is an empty query even
  // without is_regex.
  EXPECT_THROW(query("search-code", {{"query", "(a"}, {"is_regex", true}}), engine::ToolError);
  EXPECT_THROW(query("search-code", {{"query", std::string(2000, 'a')}, {"is_regex", true}}),
               engine::ToolError);
  EXPECT_THROW(query("search-code", {{"query", ""}}), engine::ToolError);

  // "^(a|aa)*$" on 30000 'a's followed by '!' lets a backtracking matcher try a vast number of
  // ways to split the run before failing. The tool must end with ToolError here instead of running
  // on.
  TempDir dir;
  plovet::testing::write_file(dir / "slow.txt", std::string(30000, 'a') + "!\n");
  indexer::refresh_locked(dir.path());
  store::Db db = store::Db::open(dir.path(), false);
  const engine::Tool* t = engine::find_tool("search-code");
  Value args = engine::args_from_json(
      *t, {{"query", "^(a|aa)*$"}, {"is_regex", true}, {"source_only", false}});
  EXPECT_THROW(engine::call(*t, {db, dir.path()}, args), engine::ToolError);
}

// a.txt holds 10050 matches and b.py holds one, for a total of 10051. big.log exceeds
// MAX_FILE_SIZE, so it is not searched and is only counted in files_skipped_for_size.
TEST(SearchCode, EveryMatchIsReachableByPagingAndLargeFilesAreCounted) {
  TempDir dir;
  std::string many;
  for (int i = 0; i < 10050; ++i) many += "hit " + std::to_string(i) + "\n";
  plovet::testing::write_file(dir / "a.txt", many);
  plovet::testing::write_file(dir / "b.py", "x = 'hit'\n");
  plovet::testing::write_file(dir / "big.log",
                              std::string(filetext::MAX_FILE_SIZE, 'x') + "\nhit\n");
  indexer::refresh_locked(dir.path());
  store::Db db = store::Db::open(dir.path(), false);
  const engine::Tool* t = engine::find_tool("search-code");
  auto page = [&](long long limit, long long offset) {
    return engine::call(
        *t, {db, dir.path()},
        engine::args_from_json(
            *t, {{"query", "hit"}, {"source_only", false}, {"limit", limit}, {"offset", offset}}));
  };
  Value first = page(10000, 0);
  EXPECT_EQ(first["matches"].size(), 10000u);
  EXPECT_EQ(first["total_count"], 10051);
  EXPECT_EQ(first["has_more"], true);
  EXPECT_EQ(first["files_skipped_for_size"], 1);
  // The second page starts at the 10001st match, "hit 10000" (numbering starts at 0), and its last
  // item is b.py's, because files are ordered by path.
  Value last = page(10000, 10000);
  ASSERT_EQ(last["matches"].size(), 51u);
  EXPECT_EQ(last["matches"][0]["text"], "hit 10000");
  EXPECT_EQ(last["matches"][50]["file"], "b.py");
  EXPECT_EQ(last["has_more"], false);
  Value middle = page(3, 5000);
  EXPECT_EQ(middle["matches"][0]["line"], 5001);
  EXPECT_EQ(middle["has_more"], true);
}

// More files than one batch of the search: the matches are counted on across the batches, and a
// pattern that fails in a later batch, while the other threads search, ends the search with its
// error.
TEST(SearchCode, MatchesAreCountedAcrossBatchesAndAFailureInALaterOneEndsTheSearch) {
  TempDir dir;
  const int files = 4200;
  for (int i = 0; i < files; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d.txt", i);
    plovet::testing::write_file(dir / name, "a hit\nnone\nhit\n");
  }
  // The z_ prefix sorts this file after every f file, so the catastrophic pattern only meets it in
  // a later batch.
  plovet::testing::write_file(dir / "z_slow.txt", std::string(30000, 'a') + "!\n");
  indexer::refresh_locked(dir.path());
  store::Db db = store::Db::open(dir.path(), false);
  const engine::Tool* t = engine::find_tool("search-code");
  auto search = [&](const Value& args) {
    Value all = {{"source_only", false}};
    all.update(args);
    return engine::call(*t, {db, dir.path()}, engine::args_from_json(*t, all));
  };
  Value across = search({{"query", "hit"}, {"offset", 8189}, {"limit", 4}});
  EXPECT_EQ(across["total_count"], 2 * files);
  std::vector<std::pair<std::string, int>> found;
  for (const Value& m : across["matches"]) found.emplace_back(m["file"], m["line"]);
  EXPECT_EQ(found, (std::vector<std::pair<std::string, int>>{
                       {"f4094.txt", 3}, {"f4095.txt", 1}, {"f4095.txt", 3}, {"f4096.txt", 1}}));
  EXPECT_THROW(search({{"query", "^(a|aa)*$"}, {"is_regex", true}}), engine::ToolError);
}

// a.txt splits into six lines: CRLF, a bare LF and a final bare CR each end one. "ab ab" yields
// one match, because only the first match of a line counts. Columns count characters rather than
// bytes: in " xéab" the two-byte é is column 3 and "ab" is column 4.
TEST(SearchCode, LiteralMatchesAreTheFirstOfEachLineAsTheFileReaderSplitsThem) {
  TempDir dir;
  plovet::testing::write_file(dir / "a.txt",
                              "ab ab\r\n\n x\xc3\xa9"
                              "ab\r\nnope\r\n\r\nxab\r");
  plovet::testing::write_file(dir / "b.txt", "ab");
  indexer::refresh_locked(dir.path());
  store::Db db = store::Db::open(dir.path(), false);
  const engine::Tool* t = engine::find_tool("search-code");
  auto matches = [&](const std::string& query, bool is_regex) {
    Value args = {{"query", query}, {"is_regex", is_regex}, {"source_only", false}};
    return engine::call(*t, {db, dir.path()}, engine::args_from_json(*t, args))["matches"];
  };
  struct Case {
    std::string query;
    std::vector<std::tuple<std::string, int, int, std::string>> found;  // file, line, column, text
  };
  const std::vector<Case> cases = {
      {"ab",
       {{"a.txt", 1, 1, "ab ab"},
        {"a.txt", 3, 4,
         " x\xc3\xa9"
         "ab"},
        {"a.txt", 6, 2, "xab"},
        {"b.txt", 1, 1, "ab"}}},
      {"ab\r", {}},
      {"b\nx", {}},
      {"\xc3\xa9",
       {{"a.txt", 3, 3,
         " x\xc3\xa9"
         "ab"}}},
  };
  for (const Case& c : cases) {
    Value literal = matches(c.query, false);
    std::vector<std::tuple<std::string, int, int, std::string>> found;
    for (const Value& m : literal) found.emplace_back(m["file"], m["line"], m["column"], m["text"]);
    EXPECT_EQ(found, c.found) << c.query;
    // The regular-expression run is compared only for queries without CR or LF, where the literal
    // and regex answers must be identical.
    if (c.query.find_first_of("\r\n") == std::string::npos)
      EXPECT_EQ(literal, matches(c.query, true)) << c.query;
  }
}

// A file larger than the search's reading buffer is searched across its pieces: the lines are
// numbered on from piece to piece, and a line longer than the buffer is found whole.
TEST(SearchCode, MatchesOfALargeFileAreNumberedAcrossItsPieces) {
  TempDir dir;
  std::string text;
  std::vector<std::pair<int, int>> expected;  // line, column of each match
  for (int line = 1; line <= 30000; ++line) {
    if (line == 20000) {
      text += std::string(150000, 'x') + "hit\r\n";
      expected.emplace_back(line, 150001);
    } else if (line % 997 == 0) {
      text += "a hit on line " + std::to_string(line) + "\n";
      expected.emplace_back(line, 3);
    } else {
      text += "nothing on line " + std::to_string(line) + "\n";
    }
  }
  plovet::testing::write_file(dir / "large.txt", text + "last hit");
  expected.emplace_back(30001, 6);
  indexer::refresh_locked(dir.path());
  store::Db db = store::Db::open(dir.path(), false);
  const engine::Tool* t = engine::find_tool("search-code");
  for (bool is_regex : {false, true}) {
    Value args = {{"query", "hit"}, {"is_regex", is_regex}, {"source_only", false}};
    Value matches = engine::call(*t, {db, dir.path()}, engine::args_from_json(*t, args))["matches"];
    std::vector<std::pair<int, int>> found;
    for (const Value& m : matches) found.emplace_back(m["line"], m["column"]);
    EXPECT_EQ(found, expected) << (is_regex ? "regular expression" : "text");
    ASSERT_EQ(matches.size(), expected.size());
    EXPECT_EQ(matches[expected.size() - 1]["text"], "last hit");
    EXPECT_EQ(matches[1]["text"], "a hit on line 1994");
  }
}

// The dated history puts two files in the last 30 days, one in the last week and all 17 within a
// year; grouped by component, src/app comes first.
TEST_F(Tools, HotspotsFromDatedHistory) {
  Value month = query("get-hotspots", {{"since", "30d"}});
  EXPECT_EQ(column(month["hotspots"], "path"), (V{"src/app/service.py", "src/web/App.ts"}));
  Value top = month["hotspots"][0];
  EXPECT_EQ(top["commits"], 2);
  EXPECT_EQ(top["authors"], 1);
  EXPECT_EQ(top["lines_added"], 4);
  EXPECT_EQ(top["churn"], 4);
  EXPECT_EQ(query("get-hotspots", {{"since", "1w"}})["total_count"], 1);
  EXPECT_EQ(query("get-hotspots", {{"since", "1y"}})["total_count"], 17);
  Value groups = query("get-hotspots", {{"since", "30d"}, {"group_by", "component"}});
  EXPECT_EQ(column(groups["hotspots"], "component"), (V{"src/app", "src/web"}));
  EXPECT_EQ(groups["hotspots"][0]["files_changed"], 1);
}

// "%" is the one wildcard: "_" and the other characters that patterns of SQL or shells treat
// specially match only themselves.
TEST(SearchSymbols, OnlyPercentIsAWildcard) {
  // The four functions differ only where "_", "X", "1" or a trailing "s" appear, so each pattern
  // shows exactly which characters act as wildcards.
  TempDir dir;
  plovet::testing::write_file(dir / "names.py",
                              "def get_user():\n    pass\n\n\ndef getXuser():\n    pass\n\n\n"
                              "def get1user():\n    pass\n\n\ndef get_users():\n    pass\n");
  indexer::refresh_locked(dir.path());
  store::Db db = store::Db::open(dir.path(), false);
  const engine::Tool* tool = engine::find_tool("search-symbols");
  auto names = [&](const char* pattern) {
    Value r =
        engine::call(*tool, {db, dir.path()}, engine::args_from_json(*tool, {{"query", pattern}}));
    std::vector<std::string> out;
    for (const auto& s : r["symbols"]) out.push_back(s["name"].get<std::string>());
    return out;
  };
  // "get%user" returns get_user, getXuser and get1user in line order, but not get_users, whose
  // name does not end in "user". "?", "*" and "[" are escaped into one-character sets, and the
  // backslash is literal, so the last four patterns match nothing.
  const std::pair<const char*, V> cases[] = {
      {"get_user", {"get_user"}},
      {"get_user%", {"get_user", "get_users"}},
      {"get%user", {"get_user", "getXuser", "get1user"}},
      {"get?user", {}},
      {"get*user", {}},
      {"get[_]user", {}},
      {"get\\_user", {}},
  };
  for (const auto& [pattern, expected] : cases) EXPECT_EQ(names(pattern), expected) << pattern;
}

}  // namespace
}  // namespace talmeq_ostrel::tools
