/*
 * Tests for the deep-dive scan, driven through `_deep_dive_scan_with` with a scripted
 * `FakeDiscovery`, or through the public `deep_dive_scan` with a fake command-line tool. They
 * check several things: an unusable index ends the run after the availability check, each file
 * gets four queries and each symbol four, and the report `deep-dive-patterns.json` is merged with
 * the one from earlier runs. They also cover how an unreadable or linked earlier report is moved
 * aside and rotated, how the lock file times out and is released, and how a failed write reaches
 * the caller. The last test forks sixteen processes that start together and expects every entry of
 * every disjoint chunk to survive the concurrent read-merge-write.
 */
#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fakes/cli/fake_cli.hpp"
#include "fakes/fake_discovery.hpp"
#include "plovet/base/log_capture.hpp"
#include "plovet/base/pyjson.hpp"
#include "plovet/core/ostrel_scans.hpp"
#include "support/test_support.hpp"

namespace plovet::core::ostrel_scans {
namespace {

using plovet::base::OSError;
using plovet::testing::CwdGuard;
using plovet::testing::entry_exists;
using plovet::testing::entry_names;
using plovet::testing::EnvGuard;
using plovet::testing::FakeDiscovery;
using plovet::testing::read_file;
using plovet::testing::TempDir;
using plovet::testing::write_file;
using Files = std::optional<std::vector<std::string>>;

namespace pyjson = plovet::base::pyjson;

Value parse(const std::string& text) { return pyjson::loads(text); }

// The keys of an object, in order.
std::vector<std::string> keys(const Value& object) {
  std::vector<std::string> names;
  // The order of `items()` is the order the report keeps, so the ordering checks below compare
  // against this list.
  for (const auto& [key, value] : object.items()) names.push_back(key);
  return names;
}

// A usable index whose every per-file and per-symbol query succeeds with answers that name the
// file or symbol asked about.
class Answers : public FakeDiscovery {
 public:
  // The tag is put into the symbols, the imports "by" member, the callers, the references and the
  // impact answers, so a merge test can tell which run a stored member came from.
  explicit Answers(std::string tag = "run") {
    answer("check_availability", ready());
    answer("get_file_symbols", ok({{"symbols", {tag + "-sym"}}, {"total", 1}}));
    answer("get_file_imports", ok({{"imports", {"os"}}, {"by", tag}}));
    answer("get_related_files", ok({{"related", Value::array()}}));
    answer("get_tests_for", ok({{"tests", {"t.py"}}}));
    answer("get_callers", paged("callers", {tag + "-caller"}));
    answer("get_references", paged("references", {tag + "-ref"}));
    answer("analyze_impact", ok({{"impact", {{"score", 1}, {tag, true}}}}));
    answer("get_type_hierarchy", ok({{"parents", Value::array()}}));
  }
};

// ---------------------------------------------------------------------------------------------
// Frame
// ---------------------------------------------------------------------------------------------

TEST(DeepDiveScan, AnUnusableIndexGivesScanFailureAndTouchesNothing) {
  // There are two ways to be unusable, no tool and a tool whose index is not ready; for both, the
  // only query made is the availability check and the data folder is never created.
  for (const Value& availability : {FakeDiscovery::unavailable(), FakeDiscovery::ready(false)}) {
    TempDir tmp;
    FakeDiscovery discovery;
    discovery.answer("check_availability", availability);
    const Value first =
        _deep_dive_scan_with(discovery, tmp / "data", Files{{"a.py"}}, Files{{"m.f"}});
    EXPECT_EQ(first, ScanFailure());
    EXPECT_EQ(discovery.methods(), std::vector<std::string>{"check_availability"});
    EXPECT_FALSE(entry_exists(tmp / "data"));
  }
}

TEST(DeepDiveScan, ThePublicEntryRunsTheRealDiscoveryObject) {
  // No code-index tool on PATH: the index cannot be used.
  TempDir tmp;
  // PATH points at a folder that does not exist, so the real discovery object finds no tool and
  // the scan returns ScanFailure before touching the data folder.
  EnvGuard path("PATH", (tmp / "empty-bin").string());
  EXPECT_EQ(deep_dive_scan(tmp.path(), tmp / "data", Files{{"a.py"}}), ScanFailure());
  EXPECT_FALSE(entry_exists(tmp / "data"));
}

TEST(DeepDiveScan, RunsTheCodeIndexCommandLine) {
  TempDir tmp;
  fs::create_directories(tmp / "proj");
  plovet::testing::FakeCli cli;
  using Json = plovet::testing::FakeCli::Json;
  // The rules are chosen to exercise three things: get-file-imports exits with 1, so the file
  // entry gets no imports member; page "0" of get-callers says has_more, so a second call with
  // offset 1 follows; and tools with no rule are still called.
  cli.set_rules({
      Json{{"tool", "index-status"},
           {"reply", {{"status", "ready"}, {"files_indexed", 3}, {"symbols_indexed", 9}}}},
      Json{{"tool", "get-file-symbols"}, {"reply", {{"symbols", {{{"name", "main"}}}}}}},
      Json{{"tool", "get-file-imports"}, {"exit", 1}, {"stderr", "no imports"}},
      Json{
          {"tool", "get-callers"},
          {"pages",
           {{"0", {{"callers", {"x.run"}}, {"has_more", true}}}, {"1", {{"callers", {"y.run"}}}}}}},
  });
  const Value result =
      deep_dive_scan(tmp / "proj", tmp / "data", Files{{"src/app.py"}}, Files{{"app.main"}});
  EXPECT_EQ(result["success"], true) << result.dump();

  // The expected command lines show the call order: the status query, four per-file queries, then
  // get-callers once per page, where the offset counts pages (0 then 1) rather than items.
  const std::vector<std::vector<std::string>> expected = {
      {"query", "index-status"},
      {"query", "get-file-symbols", "--path", "src/app.py", "--include-private", "true"},
      {"query", "get-file-imports", "--path", "src/app.py"},
      {"query", "get-related-files", "--path", "src/app.py"},
      {"query", "get-tests-for", "--path", "src/app.py", "--include-indirect", "true"},
      {"query", "get-callers", "--fqn", "app.main", "--depth", "2", "--limit", "100", "--offset",
       "0"},
      {"query", "get-callers", "--fqn", "app.main", "--depth", "2", "--limit", "100", "--offset",
       "1"},
      {"query", "get-references", "--fqn", "app.main", "--limit", "100", "--offset", "0"},
      {"query", "analyze-impact", "--fqn", "app.main", "--depth", "3", "--include-tests", "true"},
      {"query", "get-type-hierarchy", "--fqn", "app.main", "--direction", "both", "--depth", "5"},
  };
  EXPECT_EQ(cli.arguments(), expected);
  const Value report = parse(read_file(tmp / "data/deep-dive-patterns.json"));
  // The file entry has no imports member because that query failed, while related and tests, which
  // had no rule, still appear as empty objects.
  EXPECT_EQ(pyjson::dumps(report["files"]["src/app.py"]),
            R"({"path": "src/app.py", "symbols": [{"name": "main"}], "related": {}, "tests": {}})");
  // The two pages of callers are joined in page order, and references, which had no rule, become
  // an empty list.
  EXPECT_EQ(report["symbols"]["app.main"]["callers"], Value({"x.run", "y.run"}));
  EXPECT_EQ(report["symbols"]["app.main"]["references"], Value::array());
}

TEST(DeepDiveScan, AnIndexThatIsNotReadyStopsAfterTheStatusQuery) {
  TempDir tmp;
  plovet::testing::FakeCli cli;
  using Json = plovet::testing::FakeCli::Json;
  cli.set_rules(
      {Json{{"tool", "index-status"}, {"reply", {{"status", "indexing"}, {"files_indexed", 0}}}}});
  EXPECT_EQ(deep_dive_scan(tmp.path(), tmp / "data", Files{{"a.py"}}, Files{{"f"}}), ScanFailure());
  EXPECT_EQ(cli.arguments(), (std::vector<std::vector<std::string>>{{"query", "index-status"}}));
  EXPECT_FALSE(entry_exists(tmp / "data"));
}

// ---------------------------------------------------------------------------------------------
// Queries and the report
// ---------------------------------------------------------------------------------------------

TEST(DeepDiveScan, QueriesEachFileAndSymbolAndWritesTheReport) {
  TempDir tmp;
  Answers discovery;
  // The failure is scripted only for b.py, so a.py keeps its related member and b.py's entry
  // leaves it out (checked below).
  discovery.answer("get_related_files", {{"path", "b.py"}}, FakeDiscovery::fail("boom"));
  // A successful answer that holds no references list is stored as an empty list, not left out.
  discovery.answer("get_references", FakeDiscovery::ok(Value::object()));  // no list in it
  const Value result =
      _deep_dive_scan_with(discovery, tmp / "data", Files{{"a.py", "b.py"}}, Files{{"pkg.C"}});

  EXPECT_EQ(pyjson::dumps(result),
            R"({"success": true, "files_analyzed": 2, "symbols_analyzed": 1, "files_merged": 0, )"
            R"("symbols_merged": 0, "output": ")" +
                (tmp / "data/deep-dive-patterns.json").string() + "\"}");
  const std::vector<std::string> expected_calls = {
      "check_availability", "get_file_symbols", "get_file_imports", "get_related_files",
      "get_tests_for",      "get_file_symbols", "get_file_imports", "get_related_files",
      "get_tests_for",      "get_callers",      "get_references",   "analyze_impact",
      "get_type_hierarchy"};
  // The call indices follow from the order: 0 is the availability check, 1 to 4 are a.py, 5 to 8
  // are b.py, and 9 to 12 are pkg.C.
  EXPECT_EQ(discovery.methods(), expected_calls);
  // Only the arguments the scan names differ from the queries' defaults.
  EXPECT_EQ(discovery.calls[1].args.dump(),
            R"({"path":"a.py","kinds":null,"include_private":true})");
  EXPECT_EQ(discovery.calls[4].args.dump(), R"({"path":"a.py","include_indirect":true})");
  EXPECT_EQ(discovery.calls[9].args.dump(), R"({"fqn":"pkg.C","depth":2,"limit":100})");
  EXPECT_EQ(discovery.calls[11].args.dump(), R"({"fqn":"pkg.C","depth":3,"include_tests":true})");
  EXPECT_EQ(discovery.calls[12].args.dump(), R"({"fqn":"pkg.C","direction":"both","depth":5})");

  const Value report = parse(read_file(tmp / "data/deep-dive-patterns.json"));
  EXPECT_EQ(keys(report), (std::vector<std::string>{"files", "symbols"}));
  EXPECT_EQ(pyjson::dumps(report["files"]["a.py"]),
            R"({"path": "a.py", "symbols": ["run-sym"], "imports": {"imports": ["os"], )"
            R"("by": "run"}, "related": {"related": []}, "tests": {"tests": ["t.py"]}})");
  EXPECT_EQ(keys(report["files"]["b.py"]),
            (std::vector<std::string>{"path", "symbols", "imports", "tests"}));
  EXPECT_EQ(pyjson::dumps(report["symbols"]["pkg.C"]),
            R"({"fqn": "pkg.C", "callers": ["run-caller"], "references": [], )"
            R"("impact": {"impact": {"score": 1, "run": true}}, "hierarchy": {"parents": []}})");
  // After a successful run the lock file is gone.
  EXPECT_FALSE(entry_exists(tmp / "data/deep-dive-patterns.lock"));
}

TEST(DeepDiveScan, EntriesKeepOnlyTheMembersOfSuccessfulQueries) {
  TempDir tmp;
  FakeDiscovery discovery;  // every query but the availability check fails
  discovery.answer("check_availability", FakeDiscovery::ready());
  _deep_dive_scan_with(discovery, tmp.path(), Files{{"a.py"}}, Files{{"f"}});
  // With every query failed, each entry holds only its key member ("path" or "fqn"); the text has
  // two-space indentation and no line ending after the last brace.
  EXPECT_EQ(read_file(tmp / "deep-dive-patterns.json"),
            "{\n  \"files\": {\n    \"a.py\": {\n      \"path\": \"a.py\"\n    }\n  },\n"
            "  \"symbols\": {\n    \"f\": {\n      \"fqn\": \"f\"\n    }\n  }\n}");
}

TEST(DeepDiveScan, PathsAreKeysExactlyAsPassed) {
  TempDir tmp;
  Answers discovery;
  const Value result =
      _deep_dive_scan_with(discovery, tmp.path(), Files{{"a.py", "./a.py", "b.py", "a.py"}}, {});
  // The repeated path is queried again and keeps the place of its first entry.
  EXPECT_EQ(discovery.calls.size(), 1u + 4 * 4);
  const Value report = parse(read_file(tmp / "deep-dive-patterns.json"));
  // "./a.py" is a separate key from "a.py", since paths are not normalised.
  EXPECT_EQ(keys(report["files"]), (std::vector<std::string>{"a.py", "./a.py", "b.py"}));
  EXPECT_EQ(result["files_analyzed"], 3);
}

TEST(DeepDiveScan, WithNothingToAnalyseTheReportIsStillRewritten) {
  TempDir tmp;
  Answers discovery;
  // No earlier report: two empty sections.
  const Files none{std::vector<std::string>{}};
  // Absent files (nullopt) and an empty symbol list both mean no queries, yet the report is still
  // written.
  Value result = _deep_dive_scan_with(discovery, tmp / "data", std::nullopt, none);
  EXPECT_EQ(read_file(tmp / "data/deep-dive-patterns.json"),
            "{\n  \"files\": {},\n  \"symbols\": {}\n}");
  EXPECT_EQ(pyjson::dumps(result),
            R"({"success": true, "files_analyzed": 0, "symbols_analyzed": 0, "files_merged": 0, )"
            R"("symbols_merged": 0, "output": ")" +
                (tmp / "data/deep-dive-patterns.json").string() + "\"}");

  // An earlier report keeps its sections; other top-level members are dropped.
  write_file(tmp / "data/deep-dive-patterns.json",
             R"({"note": 1, "symbols": {"s": {"fqn": "s"}}, "files": {"x": {}, "y": {}}})");
  // The analysed counts are the sizes of the merged sections, so 2 files and 1 symbol come from
  // the earlier report alone, with 0 merged.
  result = _deep_dive_scan_with(discovery, tmp / "data", std::nullopt, std::nullopt);
  EXPECT_EQ(discovery.methods(),
            (std::vector<std::string>{"check_availability", "check_availability"}));
  EXPECT_EQ(pyjson::dumps(parse(read_file(tmp / "data/deep-dive-patterns.json"))),
            R"({"files": {"x": {}, "y": {}}, "symbols": {"s": {"fqn": "s"}}})");
  EXPECT_EQ(result["files_analyzed"], 2);
  EXPECT_EQ(result["symbols_analyzed"], 1);
  EXPECT_EQ(result["files_merged"], 0);
}

TEST(DeepDiveScan, RunsMergeIntoTheEarlierReport) {
  TempDir tmp;
  Answers first("one");
  // The first run stores files b and c and symbol f, all tagged "one".
  _deep_dive_scan_with(first, tmp.path(), Files{{"b", "c"}}, Files{{"f"}});

  Answers second("two");
  second.answer("get_file_imports", {{"path", "b"}}, FakeDiscovery::fail("boom"));
  const Value result = _deep_dive_scan_with(second, tmp.path(), Files{{"a", "b"}}, Files{{"f"}});
  // The worked numbers are these: the sections end with b, c and a, so 3 files are analysed; only
  // b was already present, so 1 is merged; f was present, so symbols give 1 and 1.
  EXPECT_EQ(result["files_analyzed"], 3);
  EXPECT_EQ(result["files_merged"], 1);
  EXPECT_EQ(result["symbols_analyzed"], 1);
  EXPECT_EQ(result["symbols_merged"], 1);

  const Value report = parse(read_file(tmp / "deep-dive-patterns.json"));
  EXPECT_EQ(keys(report["files"]), (std::vector<std::string>{"b", "c", "a"}));
  // "b": this run's list replaces the earlier one; the earlier imports stay.
  EXPECT_EQ(report["files"]["b"]["symbols"], Value({"two-sym"}));
  // The second run's imports query failed for b, so its entry brings no imports and the first
  // run's object survives the merge.
  EXPECT_EQ(report["files"]["b"]["imports"]["by"], "one");
  EXPECT_EQ(report["files"]["c"]["symbols"], Value({"one-sym"}));
  // "f": lists replaced, the impact object merged key by key.
  EXPECT_EQ(report["symbols"]["f"]["callers"], Value({"two-caller"}));
  // The impact objects {"score":1,"one":true} and {"score":1,"two":true} merge key by key: score
  // is overwritten in place and "two" is appended.
  EXPECT_EQ(pyjson::dumps(report["symbols"]["f"]["impact"]),
            R"({"impact": {"score": 1, "one": true, "two": true}})");
}

TEST(DeepDiveScan, AnUnusableEarlierReportIsKeptAsideAndTheRunStartsFresh) {
  // Each of these is unusable for a different reason: the text is not JSON, is cut short, is not
  // UTF-8, is not an object, has files that is not an object, or has symbols that is null.
  const std::string earlier_reports[] = {
      "not json at all",
      "{\"files\": {\"x\": {}}",      // cut short
      "{\"files\": {\"\xFF\": {}}}",  // not UTF-8
      "[1, 2]",
      "{\"files\": [], \"symbols\": {}}",
      "{\"files\": {}, \"symbols\": null}",
  };
  for (const auto& earlier : earlier_reports) {
    TempDir tmp;
    write_file(tmp / "deep-dive-patterns.json", earlier);
    Answers discovery;
    // Capturing at debug level lets the test assert that the set-aside produces exactly one
    // record, and at debug level.
    plovet::base::LogCapture capture(LOGGER_NAME, spdlog::level::debug);
    const Value result = _deep_dive_scan_with(discovery, tmp.path(), Files{{"x"}}, {});
    EXPECT_EQ(result["success"], true) << earlier;
    EXPECT_EQ(result["files_merged"], 0) << earlier;
    EXPECT_EQ(result["files_analyzed"], 1) << earlier;
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u) << earlier;
    EXPECT_EQ(records[0].level, spdlog::level::debug);
    EXPECT_EQ(records[0].message,
              "Existing deep-dive data corrupted or unreadable, starting fresh");
    // The unusable report is moved to `.corrupt` byte for byte, and a fresh report holding only
    // this run's entry takes its place.
    EXPECT_EQ(read_file(tmp / "deep-dive-patterns.json.corrupt"), earlier);
    EXPECT_EQ(keys(parse(read_file(tmp / "deep-dive-patterns.json"))["files"]),
              std::vector<std::string>{"x"});
  }
}

// An earlier report that is a link is never read (nothing it points at is merged into the report)
// and never written through: the link is set aside like an unusable report.
TEST(DeepDiveScan, AnEarlierReportThatIsALinkIsNeitherReadNorWrittenThrough) {
  TempDir tmp, outside;
  const std::string elsewhere = "{\"files\": {\"outside-secret\": {}}, \"symbols\": {}}";
  write_file(outside / "other.json", elsewhere);
  // The report path is a link to a file outside the data folder, and that file must come out with
  // neither its entry merged nor its content changed.
  fs::create_symlink(outside / "other.json", tmp / "deep-dive-patterns.json");
  Answers discovery;
  const Value result = _deep_dive_scan_with(discovery, tmp.path(), Files{{"x"}}, {});
  EXPECT_EQ(result["success"], true);
  EXPECT_EQ(result["files_merged"], 0);
  EXPECT_EQ(keys(parse(read_file(tmp / "deep-dive-patterns.json"))["files"]),
            std::vector<std::string>{"x"});
  // The link itself, not its target, is what gets moved to `.corrupt`.
  EXPECT_TRUE(fs::is_symlink(tmp / "deep-dive-patterns.json.corrupt"));
  EXPECT_EQ(read_file(outside / "other.json"), elsewhere);
}

TEST(DeepDiveScan, TheLatestFiveUnusableReportsAreKept) {
  // Seven runs, each finding an unusable report: the five latest are kept, newest first.
  TempDir tmp;
  const fs::path report = tmp / "deep-dive-patterns.json";
  // Over seven runs the rotation shifts names by one each time: after run 7, `.corrupt` holds
  // report 7, `.corrupt.1` to `.corrupt.4` hold reports 6 to 3, and reports 1 and 2 are dropped.
  for (int run = 1; run <= 7; ++run) {
    write_file(report, "broken report " + std::to_string(run));
    Answers discovery;
    ASSERT_EQ(_deep_dive_scan_with(discovery, tmp.path(), Files{{"x"}}, {})["success"], true);
  }
  EXPECT_EQ(read_file(tmp / "deep-dive-patterns.json.corrupt"), "broken report 7");
  for (int age = 1; age <= 4; ++age) {
    EXPECT_EQ(read_file(tmp / ("deep-dive-patterns.json.corrupt." + std::to_string(age))),
              "broken report " + std::to_string(7 - age));
  }
  EXPECT_EQ(entry_names(tmp.path()),
            (std::set<std::string>{
                "deep-dive-patterns.json", "deep-dive-patterns.json.corrupt",
                "deep-dive-patterns.json.corrupt.1", "deep-dive-patterns.json.corrupt.2",
                "deep-dive-patterns.json.corrupt.3", "deep-dive-patterns.json.corrupt.4"}));
}

TEST(DeepDiveScan, AHeldLockTimesOutAndLeavesTheReportAlone) {
  TempDir tmp;
  CwdGuard cwd(tmp.path());
  write_file("data/deep-dive-patterns.json", R"({"files": {}, "symbols": {}})");
  // The old timestamp in the content does not make this lock stale, because staleness is judged by
  // the modification time, and the file was just written.
  write_file("data/deep-dive-patterns.lock", "1700000000.000000");
  Answers discovery;
  // With a time-out of 0.2 seconds, the message carries the lock path relative to the working
  // folder as passed, and the time-out printed as "0.2".
  const Value result = _deep_dive_scan_with(discovery, "data", Files{{"a"}}, {}, 0.2);
  EXPECT_EQ(pyjson::dumps(result),
            R"({"success": false, "error": "Could not acquire lock on )"
            R"(data/deep-dive-patterns.lock within 0.2s. Another process may be running )"
            R"(deep_dive_scan."})");
  EXPECT_EQ(read_file("data/deep-dive-patterns.json"), R"({"files": {}, "symbols": {}})");
  EXPECT_EQ(read_file("data/deep-dive-patterns.lock"), "1700000000.000000");
}

TEST(DeepDiveScan, OutputIsTheDataDirectoryAsPassed) {
  TempDir tmp;
  CwdGuard cwd(tmp.path());
  Answers discovery;
  EXPECT_EQ(_deep_dive_scan_with(discovery, "rel/data", {}, {})["output"],
            "rel/data/deep-dive-patterns.json");
  // An empty data folder yields the bare file name, so the report lands in the working folder.
  EXPECT_EQ(_deep_dive_scan_with(discovery, "", {}, {})["output"], "deep-dive-patterns.json");
  EXPECT_TRUE(entry_exists(tmp / "rel/data/deep-dive-patterns.json"));
  EXPECT_TRUE(entry_exists(tmp / "deep-dive-patterns.json"));
}

TEST(DeepDiveScan, AFailedWriteReachesTheCallerAndReleasesTheLock) {
  // The run is made in a child whose file-size limit the lock file fits but the report does not
  // (a write past it fails with EFBIG).
  TempDir tmp;
  // The run happens in a forked child so that the file-size limit and the ignored signal do not
  // affect the test process.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the child.
    std::signal(SIGXFSZ, SIG_IGN);
    // 64 bytes fits the lock content, about 17 bytes for ten digits of seconds, a point and six
    // decimals, but not the report for "a".
    const rlimit cap{64, 64};
    if (::setrlimit(RLIMIT_FSIZE, &cap) != 0) ::_exit(10);
    // The exit code tells the parent what happened: 0 means an OSError with EFBIG, 12 another
    // OSError, 13 any other exception, 11 no error at all, and 10 that the limit could not be set.
    try {
      Answers discovery;
      _deep_dive_scan_with(discovery, tmp.path(), Files{{"a"}}, {});
    } catch (const OSError& e) {
      ::_exit(e.error_number == EFBIG ? 0 : 12);
    } catch (...) {
      ::_exit(13);
    }
    ::_exit(11);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // An empty folder shows that the failed write left no report, no temporary file and no lock
  // file.
  EXPECT_EQ(entry_names(tmp.path()), std::set<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// Runs of separate processes at the same moment
// ---------------------------------------------------------------------------------------------

// The files and symbols of chunk `i`.
Files chunk_files(int i) {
  // Each chunk has four paths under its own "chunk<i>/" prefix, so no two processes share a file
  // key.
  Files files{std::vector<std::string>{}};
  for (int k = 0; k < 4; ++k) {
    files->push_back("chunk" + std::to_string(i) + "/f" + std::to_string(k));
  }
  return files;
}
Files chunk_fqns(int i) {
  // Each chunk has two symbols named after it, again disjoint across chunks.
  return Files{{"pkg.C" + std::to_string(i) + ".a", "pkg.C" + std::to_string(i) + ".b"}};
}

TEST(DeepDiveScan, SixteenProcessesMergeDisjointChunksWithoutLosingAnEntry) {
  constexpr int kProcesses = 16;
  TempDir tmp;
  const fs::path data = tmp / "data";
  // Every child waits at the gate until the parent closes its end, then all run at once.
  int gate[2];
  // The pipe acts as a gate: a child's read blocks until every write end is closed, and then
  // returns 0 (end of file).
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(gate[1]);
      char byte;
      // The read is retried on EINTR; any other outcome, the end of file included, opens the gate.
      while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
      }
      // Exit code 0 means success, 2 a result with success false, 3 a thrown error, and 1 stays if
      // nothing ran.
      int code = 1;
      try {
        Answers discovery;
        const Value result = _deep_dive_scan_with(discovery, data, chunk_files(i), chunk_fqns(i));
        code = result["success"] == true ? 0 : 2;
      } catch (...) {
        code = 3;
      }
      ::_exit(code);
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  const Value report = parse(read_file(data / "deep-dive-patterns.json"));
  // Nothing may be lost: sixteen chunks give 64 files and 32 symbols.
  EXPECT_EQ(report["files"].size(), 4u * kProcesses);
  EXPECT_EQ(report["symbols"].size(), 2u * kProcesses);
  for (int i = 0; i < kProcesses; ++i) {
    const Files files = chunk_files(i);
    const Files fqns = chunk_fqns(i);
    for (const auto& path : *files) {
      ASSERT_TRUE(report["files"].contains(path)) << path;
      EXPECT_EQ(report["files"][path]["path"], path);
      // Five members are "path" plus symbols, imports, related and tests, all of which the Answers
      // fake makes succeed.
      EXPECT_EQ(report["files"][path].size(), 5u) << path;
    }
    for (const auto& fqn : *fqns) {
      ASSERT_TRUE(report["symbols"].contains(fqn)) << fqn;
      // Five members are "fqn" plus callers, references, impact and hierarchy.
      EXPECT_EQ(report["symbols"][fqn].size(), 5u) << fqn;
    }
  }
  // Only the report may remain, so no lock file, set-aside report or temporary file is left
  // behind.
  EXPECT_EQ(entry_names(data), std::set<std::string>{"deep-dive-patterns.json"});
}

}  // namespace
}  // namespace plovet::core::ostrel_scans
