/*
 * Tests the technology-stack extraction on hand-built file records, then the whole status scan
 * through `_ostrel_scan_with`, with a FakeDiscovery scripted per method. Each scan test works in a
 * temporary directory, often under a CwdGuard so relative project and data paths land inside it.
 * The tests check the returned record, the order and arguments of the discovery calls, and the
 * exact JSON written. `files_of` and `script_project` build the shared inputs, and individual
 * answers are replaced with `answer` to steer one case.
 */
#include <map>

#include <gtest/gtest.h>

#include "fakes/fake_discovery.hpp"
#include "plovet/base/errors.hpp"
#include "plovet/core/ostrel_scans.hpp"
#include "support/scan_reports.hpp"
#include "support/small_disk.hpp"
#include "support/test_support.hpp"

namespace plovet::core::ostrel_scans {
namespace {

using plovet::base::TypeError;
using plovet::testing::CwdGuard;
using plovet::testing::FakeDiscovery;
using plovet::testing::json;
using plovet::testing::read_file;
using plovet::testing::TempDir;

// File records with these paths and languages (nullptr: no "language" member).
Value files_of(std::initializer_list<std::pair<const char*, const char*>> entries) {
  // A null language pointer leaves the "language" member out, so cases can test records that carry
  // only a path.
  Value files = Value::array();
  for (const auto& [path, language] : entries) {
    Value record = {{"path", path}};
    if (language) record["language"] = language;
    files.push_back(record);
  }
  return files;
}

// ---------------------------------------------------------------------------------------------
// Technology stack
// ---------------------------------------------------------------------------------------------

TEST(ExtractTechStack, AnEmptyListGivesAnEmptyStack) {
  // Comparing dumps fixes key order as well as values: every key is present even for no input,
  // with "unknown" as the only non-empty default.
  EXPECT_EQ(_extract_tech_stack(Value::array()).dump(),
            json(R"({"languages": [], "primary_language": "unknown",
                     "frameworks": {"backend": [], "frontend": []}, "build_tools": [],
                     "indicators_found": [], "extension_counts": {}, "language_counts": {}})")
                .dump());
}

TEST(ExtractTechStack, LanguagesPrimaryLanguageAndFrameworks) {
  struct Case {
    const char* what;
    Value files;
    const char* languages;
    const char* primary;
    const char* frameworks;
  };
  // Each case names its expectation in `what`. In the last case ".cs", ".java", ".py" and ".go"
  // fire their rules by extension alone, and ".tsx" gives React without any ".ts". csharp and
  // python both count 1, so csharp, seen first, is primary.
  const Case cases[] = {
      {"only data languages: all counted names, no primary",
       files_of({{"a.json", "json"}, {"b.yaml", "yaml"}, {"c.json", "json"}}),
       R"(["json", "yaml"])", "unknown", R"({"backend": [], "frontend": []})"},
      {"equal counts: the first seen wins; languages in first-seen order",
       files_of({{"a.rb", "ruby"},
                 {"b.go", "go"},
                 {"c.md", "markdown"},
                 {"d.go", "go"},
                 {"e.rb", "ruby"}}),
       R"(["ruby", "go"])", "ruby", R"({"backend": ["Go"], "frontend": []})"},
      {"exclusion is exact: JSON in capitals is a programming language",
       files_of({{"a.json", "JSON"}, {"b.json", "json"}, {"c.json", "json"}}), R"(["JSON"])",
       "JSON", R"({"backend": [], "frontend": []})"},
      {"typescript with .tsx and .ts: React only",
       files_of({{"src/App.tsx", "typescript"}, {"src/api.ts", "typescript"}}), R"(["typescript"])",
       "typescript", R"({"backend": [], "frontend": ["TypeScript/React"]})"},
      {".ts without a language: backend TypeScript", files_of({{"src/api.ts", nullptr}}), "[]",
       "unknown", R"({"backend": ["TypeScript"], "frontend": []})"},
      {"an upper-case extension counts in lower case", files_of({{"Main.JAVA", nullptr}}), "[]",
       "unknown", R"({"backend": ["Java"], "frontend": []})"},
      {"every rule, each label once and in rule order",
       files_of({{"x.svelte", nullptr},
                 {"y.vue", nullptr},
                 {"z.tsx", nullptr},
                 {"g.go", nullptr},
                 {"p.py", nullptr},
                 {"P.java", nullptr},
                 {"c.cs", nullptr},
                 {"c2.cs", "csharp"},
                 {"q.py", "python"}}),
       R"(["csharp", "python"])", "csharp",
       R"({"backend": [".NET", "Java", "Python", "Go"],
           "frontend": ["TypeScript/React", "Vue.js", "Svelte"]})"},
  };
  // Streaming `c.what` into each expectation labels any failure with its case.
  for (const auto& c : cases) {
    const Value stack = _extract_tech_stack(c.files);
    EXPECT_EQ(stack["languages"], json(c.languages)) << c.what;
    EXPECT_EQ(stack["primary_language"], c.primary) << c.what;
    // Frameworks are compared as dumps, so label order within each array matters.
    EXPECT_EQ(stack["frameworks"].dump(), json(c.frameworks).dump()) << c.what;
    EXPECT_EQ(stack["build_tools"], Value::array()) << c.what;
  }
}

// Only a dot in the last path component makes an extension, and it is lower-cased. "pkg.v2/README"
// has none, neither do ".gitignore", "notes.", "src/" or "", and "archive.TAR.GZ" gives ".gz".
TEST(ExtractTechStack, ExtensionsFollowTheLastComponentOfThePath) {
  const Value stack = _extract_tech_stack(files_of({{"src/app.test.ts", nullptr},
                                                    {"src/", nullptr},
                                                    {".gitignore", nullptr},
                                                    {"notes.", nullptr},
                                                    {"Makefile", nullptr},
                                                    {"lib/archive.TAR.GZ", nullptr},
                                                    {"pkg.v2/README", nullptr},
                                                    {"", nullptr}}));
  // Of the eight paths, only "app.test.ts" and "archive.TAR.GZ" yield an extension, one each.
  EXPECT_EQ(stack["extension_counts"].dump(), R"({".ts":1,".gz":1})");
  // A record without a path counts as the empty path.
  EXPECT_EQ(_extract_tech_stack(json(R"([{"language": "go"}])"))["language_counts"].dump(),
            R"({"go":1})");
}

// 25 single-use extensions ".0" to ".24", plus a second ".24", go into a count object capped at
// 20. ".24" (count 2) leads, and the remaining 19 places go to ".0" to ".18", the first seen among
// the ties. Likewise, 12 languages, with "l11" used twice, are cut to 10 with "l11" first and as
// primary.
TEST(ExtractTechStack, CountObjectsKeepTheMostFrequentInFirstSeenOrder) {
  Value files = Value::array();
  for (int i = 0; i < 25; ++i) files.push_back({{"path", "f." + std::to_string(i)}});
  files.push_back({{"path", "g.24"}});
  for (int i = 0; i < 12; ++i) {
    files.push_back({{"path", "x"}, {"language", "l" + std::to_string(i)}});
  }
  files.push_back({{"path", "x"}, {"language", "l11"}});
  const Value stack = _extract_tech_stack(files);
  std::vector<std::string> extensions;
  for (const auto& [ext, count] : stack["extension_counts"].items()) extensions.push_back(ext);
  std::vector<std::string> expected{".24"};
  for (int i = 0; i < 19; ++i) expected.push_back("." + std::to_string(i));
  EXPECT_EQ(extensions, expected);
  EXPECT_EQ(stack["extension_counts"][".24"], 2);
  EXPECT_EQ(stack["language_counts"].size(), 10u);
  EXPECT_EQ(stack["language_counts"].begin().key(), "l11");
  EXPECT_EQ(stack["primary_language"], "l11");
}

// The expected list shows first-appearance order and lower-cased matching: "CARGO.TOML" matches,
// "Dockerfile.dev" does not, and the three package.json spellings yield one entry.
TEST(ExtractTechStack, IndicatorsComeFromTheLowerCaseFileName) {
  const Value stack = _extract_tech_stack(files_of({{"src/MyApp.CSPROJ", nullptr},
                                                    {"CARGO.TOML", nullptr},
                                                    {"Dockerfile", nullptr},
                                                    {"Dockerfile.dev", nullptr},
                                                    {"backend/setup.py", "python"},
                                                    {"a/package.json", nullptr},
                                                    {"b/package.json", nullptr},
                                                    {"c/Package.JSON", nullptr},
                                                    {"pyproject.toml", nullptr},
                                                    {"pom.xml", nullptr},
                                                    {"build.gradle", nullptr},
                                                    {"go.mod", nullptr}}));
  EXPECT_EQ(stack["indicators_found"],
            json(R"j(["myapp.csproj (.NET)", "Cargo.toml (Rust)", "Dockerfile (Docker)",
                      "setup.py (Python)", "package.json (Node.js)", "pyproject.toml (Python)",
                      "pom.xml (Java/Maven)", "build.gradle (Java/Gradle)", "go.mod (Go)"])j"));
}

// 25 distinct indicators are cut to the first 20, so the last kept is "p19".
TEST(ExtractTechStack, AtMostTwentyIndicators) {
  Value files = Value::array();
  for (int i = 0; i < 25; ++i) files.push_back({{"path", "p" + std::to_string(i) + ".csproj"}});
  const Value indicators = _extract_tech_stack(files)["indicators_found"];
  ASSERT_EQ(indicators.size(), 20u);
  EXPECT_EQ(indicators[19], "p19.csproj (.NET)");
}

// A non-string path, a null path, a record that is not an object and a non-string language each
// end extraction with TypeError rather than being skipped.
TEST(ExtractTechStack, RecordsOfTheWrongShapeAreErrors) {
  for (const char* files : {R"([{"path": 3}])", R"([{"path": null}])", R"(["a.py"])",
                            R"([{"path": "a.py", "language": 1}])"}) {
    EXPECT_THROW(_extract_tech_stack(json(files)), TypeError) << files;
  }
}

// ---------------------------------------------------------------------------------------------
// The scan
// ---------------------------------------------------------------------------------------------

// A discovery whose index is ready, with two components, three files and two endpoints.
void script_project(FakeDiscovery& d) {
  // The ready answer supplies the indexed counts 3 and 9 that the status report copies. The second
  // component has no "name", so its name shows as "". "go.mod" lacks language and symbol_count,
  // which shows the manifest defaults; it is also a build indicator.
  d.answer("check_availability", FakeDiscovery::ready());
  d.answer("get_components",
           FakeDiscovery::ok(json(R"({"components": [{"name": "api", "path": "src/api"},
                                                     {"path": "lib"}]})")));
  d.answer("list_files", FakeDiscovery::paged("files", json(R"([
      {"path": "src/api/main.go", "language": "go", "symbol_count": 4},
      {"path": "go.mod"},
      {"path": "README.md", "language": "markdown", "symbol_count": 0}])")));
  d.answer("get_api_endpoints", FakeDiscovery::paged("endpoints", json(R"([{"r": 1}, {"r": 2}])")));
}

// The CwdGuard makes the relative "proj" and "out/data" resolve inside the temporary directory,
// and the returned outputs keep the relative form they were given in.
TEST(OstrelScan, WritesTheThreeReportsAndReturnsTheirPaths) {
  TempDir tmp;
  fs::create_directories(tmp / "proj");
  CwdGuard cwd(tmp.path());
  FakeDiscovery d;
  script_project(d);
  d.mode = "mcp";

  const Value result = _ostrel_scan_with(d, "proj", "out/data");

  EXPECT_EQ(result.dump(), json(R"({"success": true, "mode": "mcp", "files_enumerated": 3,
      "components_detected": 2, "primary_language": "go", "outputs": ["out/data/ostrel-status.json",
      "out/data/file-manifest.json", "out/data/tech-stack.json"]})")
                               .dump());
  // The four calls must come in this order, and the listing arguments show the defaults around
  // include_stats (limit 500), next to the endpoint limit of 100.
  ASSERT_EQ(d.calls.size(), 4u);
  EXPECT_EQ(d.methods(), (std::vector<std::string>{"check_availability", "get_components",
                                                   "list_files", "get_api_endpoints"}));
  EXPECT_EQ(d.calls[2].args.dump(), json(R"({"pattern": null, "path": null, "component": null,
      "include_stats": true, "limit": 500})")
                                        .dump());
  EXPECT_EQ(d.calls[3].args.dump(), json(R"({"kind": null, "limit": 100})").dump());

  // Compares the raw text, so this pins two-space indentation and the insertion order of keys, not
  // just the values.
  EXPECT_EQ(read_file(tmp / "out/data/ostrel-status.json"), R"({
  "mode": "mcp",
  "indexed_files": 3,
  "indexed_symbols": 9,
  "components": [
    "api",
    ""
  ],
  "discovery_cache": {
    "components": [
      {
        "name": "api",
        "path": "src/api"
      },
      {
        "path": "lib"
      }
    ],
    "file_count": 3,
    "api_endpoints_count": 2
  }
})");
  // The manifest's project path is absolute even though "proj" was given relative.
  EXPECT_EQ(Value::parse(read_file(tmp / "out/data/file-manifest.json")).dump(),
            Value({{"project_path", (tmp / "proj").string()},
                   {"total_files", 3},
                   {"files", json(R"([
                       {"path": "src/api/main.go", "language": "go", "symbol_count": 4},
                       {"path": "go.mod", "language": null, "symbol_count": 0},
                       {"path": "README.md", "language": "markdown", "symbol_count": 0}])")},
                   {"source", "talmeq-ostrel"}})
                .dump());
  // The tech-stack file must equal a direct extraction of the same records; the symbol counts play
  // no part in it.
  EXPECT_EQ(Value::parse(read_file(tmp / "out/data/tech-stack.json")).dump(),
            _extract_tech_stack(json(R"([{"path": "src/api/main.go", "language": "go"},
                {"path": "go.mod"}, {"path": "README.md", "language": "markdown"}])"))
                .dump());
}

// A path through a directory symlink, one with a trailing slash and one through a nonexistent
// "missing/.." all resolve to the real directory.
TEST(OstrelScan, TheManifestNamesTheProjectAbsoluteWithLinksResolved) {
  TempDir tmp;
  fs::create_directories(tmp / "real/proj");
  fs::create_directory_symlink(tmp / "real", tmp / "link");
  CwdGuard cwd(tmp.path());
  for (const char* project : {"link/proj", "link/proj/", "link/proj/missing/.."}) {
    FakeDiscovery d;
    script_project(d);
    _ostrel_scan_with(d, project, "data");
    EXPECT_EQ(Value::parse(read_file(tmp / "data/file-manifest.json"))["project_path"],
              (tmp / "real/proj").string())
        << project;
  }
}

// With 3 records received, 11875 marks the list as cut, while totals equal to or below the count
// (3 and 2) add no "files_total".
TEST(OstrelScan, AListCutAtThePageLimitGivesTheIndexTotalInTheResultOnly) {
  TempDir tmp;
  fs::create_directories(tmp / "proj");
  CwdGuard cwd(tmp.path());
  struct Case {
    int total_count;
    bool cut;
  };
  for (const Case c : {Case{11875, true}, Case{3, false}, Case{2, false}}) {
    FakeDiscovery d;
    script_project(d);
    const Value files = json(R"([{"path": "a.go", "language": "go", "symbol_count": 1},
        {"path": "b.go", "language": "go"}, {"path": "c.go", "language": "go"}])");
    d.answer("list_files",
             FakeDiscovery::ok(ostrel_discovery::paged_data("files", files, c.total_count)));
    const Value result = _ostrel_scan_with(d, "proj", "data");
    EXPECT_EQ(result["files_enumerated"], 3) << c.total_count;
    EXPECT_EQ(result.contains("files_total"), c.cut) << c.total_count;
    if (c.cut) EXPECT_EQ(result["files_total"], 11875);
    // The manifest counts the records received, cut or not.
    EXPECT_EQ(Value::parse(read_file(tmp / "data/file-manifest.json"))["total_files"], 3);
  }
}

// Availability failures stop after 1 call. Listing failures stop after 3 (availability,
// components, listing) and report "cli" even though the fake's mode is "mcp". In every case the
// data directory is never created.
TEST(OstrelScan, FailureRecordsAndNothingWritten) {
  struct Case {
    const char* what;
    Value availability;
    std::optional<Value> listing;  // the file listing's answer, when it runs
    const char* expected;
    std::size_t calls;
  };
  const Case cases[] = {
      {"unavailable, with its error", FakeDiscovery::unavailable("tool missing"), std::nullopt,
       R"({"success": false, "error": "tool missing", "mode": "none"})", 1},
      {"unavailable, no error", json(R"({"success": false})"), std::nullopt,
       R"({"success": false, "error": "talmeq-ostrel not available", "mode": "none"})", 1},
      {"not ready", FakeDiscovery::ready(false), std::nullopt,
       R"({"success": false, "error": "Index not ready. Status: indexing", "mode": "none"})", 1},
      {"ready but no status", json(R"({"success": true, "ready": false})"), std::nullopt,
       R"({"success": false, "error": "Index not ready. Status: None", "mode": "none"})", 1},
      {"listing failed", FakeDiscovery::ready(), FakeDiscovery::fail("boom"),
       R"({"success": false, "error": "boom", "mode": "cli"})", 3},
      {"listing failed, no error", FakeDiscovery::ready(), json(R"({"success": false})"),
       R"({"success": false, "error": "Failed to list files", "mode": "cli"})", 3},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    FakeDiscovery d;
    d.mode = "mcp";
    d.answer("check_availability", c.availability);
    d.answer("get_components", FakeDiscovery::ok(json(R"({"components": []})")));
    // Without a listing answer the method stays unscripted, since these scans never reach it.
    if (c.listing) d.answer("list_files", *c.listing);
    EXPECT_EQ(_ostrel_scan_with(d, tmp.path(), tmp / "data").dump(), json(c.expected).dump())
        << c.what;
    EXPECT_EQ(d.calls.size(), c.calls) << c.what;
    EXPECT_FALSE(fs::exists(tmp / "data")) << c.what;
  }
}

// The fake's mode flips to "cli" when the listing is called, and both the result and the written
// status must show "cli", which requires the mode to be read after the queries.
TEST(OstrelScan, AFallbackDuringTheQueriesShowsAsCli) {
  TempDir tmp;
  FakeDiscovery d;
  script_project(d);
  d.mode = "mcp";
  d.on_call = [&](const FakeDiscovery::Call& call) {
    if (call.method == "list_files") d.mode = "cli";
  };
  EXPECT_EQ(_ostrel_scan_with(d, tmp.path(), tmp / "data")["mode"], "cli");
  EXPECT_EQ(Value::parse(read_file(tmp / "data/ostrel-status.json"))["mode"], "cli");
}

// Components and endpoints are left unscripted and count as empty; the listing succeeds but has no
// "files", so 0 files are enumerated. The status shows "cli" with `mode` never set on the fake.
TEST(OstrelScan, FailedSecondaryQueriesCountAsEmpty) {
  TempDir tmp;
  FakeDiscovery d;
  d.answer("check_availability", json(R"({"success": true, "ready": true})"));
  d.answer("list_files", FakeDiscovery::ok(json(R"({"total_count": 0})")));  // no "files"
  const Value result = _ostrel_scan_with(d, tmp.path(), tmp / "data");
  EXPECT_EQ(result["success"], true);
  EXPECT_EQ(result["components_detected"], 0);
  EXPECT_EQ(result["files_enumerated"], 0);
  const Value status = Value::parse(read_file(tmp / "data/ostrel-status.json"));
  EXPECT_EQ(status.dump(), json(R"({"mode": "cli", "indexed_files": 0, "indexed_symbols": 0,
      "components": [], "discovery_cache": {"components": [], "file_count": 0,
      "api_endpoints_count": 0}})")
                               .dump());
}

// A non-object components answer, a component that is not an object, a null component list, a
// non-string file path and a file record that is an array all throw TypeError before any report is
// written.
TEST(OstrelScan, AnswersOfTheWrongShapeEndTheScanBeforeAnyReport) {
  const std::pair<const char*, Value> cases[] = {
      {"get_components", FakeDiscovery::ok(json(R"(["not", "an", "object"])"))},
      {"get_components", FakeDiscovery::ok(json(R"({"components": ["api"]})"))},
      {"get_components", FakeDiscovery::ok(json(R"({"components": null})"))},
      {"list_files", FakeDiscovery::paged("files", json(R"([{"path": 7}])"))},
      {"list_files", FakeDiscovery::paged("files", json(R"([[]])"))},
  };
  for (const auto& [method, answer] : cases) {
    TempDir tmp;
    FakeDiscovery d;
    script_project(d);
    d.answer(method, answer);
    EXPECT_THROW(_ostrel_scan_with(d, tmp.path(), tmp / "data"), TypeError) << answer.dump();
    EXPECT_FALSE(fs::exists(tmp / "data")) << answer.dump();
  }
}

// A scan that fails on a full disk while writing its reports leaves the reports of the run before
// as they were: none of the three describes the failed run.
TEST(OstrelScan, AScanThatFailsOnAFullDiskLeavesTheEarlierReports) {
  // Mounting needs root, so the test skips without it, or when the tmpfs cannot be mounted. The
  // first scan writes a good set of reports. The second, with 3000 records, runs after the disk is
  // filled and must throw OSError. After the disk is emptied, all three files must match the
  // earlier text and no ".tmp" file may remain.
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir tmp;
  plovet::testing::SmallDisk disk(tmp / "data", "1m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  FakeDiscovery first;
  script_project(first);
  _ostrel_scan_with(first, tmp.path(), tmp / "data");
  std::map<std::string, std::string> before;
  for (const char* name : {"ostrel-status.json", "file-manifest.json", "tech-stack.json"})
    before[name] = read_file(tmp / "data" / name);

  FakeDiscovery second;
  script_project(second);
  Value many = Value::array();
  for (int i = 0; i < 3000; ++i)
    many.push_back({{"path", "src/module_" + std::to_string(i) + ".py"}, {"language", "python"}});
  second.answer("list_files", FakeDiscovery::paged("files", many));
  disk.fill(8 * 1024);
  EXPECT_THROW(_ostrel_scan_with(second, tmp.path(), tmp / "data"), plovet::base::OSError);
  disk.empty();
  for (const auto& [name, text] : before) EXPECT_EQ(read_file(tmp / "data" / name), text) << name;
  for (const auto& entry : fs::directory_iterator(tmp / "data"))
    EXPECT_FALSE(entry.path().native().ends_with(".tmp")) << entry.path();
}

}  // namespace
}  // namespace plovet::core::ostrel_scans
