// Whole-binary runs of the discovery commands with the real code-index tool: the built diduvoder
// scans, enumerates and queries a generated repository in several languages with a dated git
// history, which the built talmeq-ostrel indexes and serves. Each daemon a test starts is stopped
// when the test ends, passed or failed; its socket is derived from the test's own repository, so
// tests running side by side never share one.

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plovet/base/process.hpp"
#include "plovet/base/shellquote.hpp"
#include "support/ostrel_fixture.hpp"
#include "support/scan_reports.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using plovet::base::Value;
using plovet::testing::EnvGuard;
using plovet::testing::json;
using plovet::testing::keys_of;
using plovet::testing::read_report;
using plovet::testing::RunningDaemon;
using plovet::testing::TempDir;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Every report the seven scans write, by file name.
const std::vector<std::string> kReports = {
    "ostrel-status.json",      "file-manifest.json",   "tech-stack.json", "category-patterns.json",
    "deep-dive-patterns.json", "config-analysis.json", "test-audit.json", "quality-gates.json"};

// The PATH with the folder of the built binaries (both in the build folder) in front.
std::string path_with_binaries() {
  const char* old = std::getenv("PATH");
  return fs::path(DIDUVODER_BINARY).parent_path().string() + ":" + (old ? old : "/usr/bin:/bin");
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
  Value record() const { return json(out); }
};

class Discovery : public ::testing::Test {
 protected:
  Discovery() : path_("PATH", path_with_binaries()), no_color_("NO_COLOR", "1") {
    plovet::testing::make_ostrel_fixture(repo_.path());
  }

  // Runs the built diduvoder with `args` in the repository.
  Outcome diduvoder(std::vector<std::string> args) {
    args.insert(args.begin(), DIDUVODER_BINARY);
    auto r = plovet::base::process::run(
        args, {.cwd = repo_.path(), .timeout = std::chrono::seconds(300)});
    return {r.exit_code, r.out, r.err};
  }

  // `scan <which>` of the repository into the analysis folder `analysis` in `mode`.
  Outcome scan(const std::string& which, const fs::path& analysis, const std::string& mode,
               std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"scan", which, "--path=" + repo_.path().string(),
                                     "--analysis-dir=" + analysis.string(),
                                     "--ostrel-mode=" + mode};
    args.insert(args.end(), more.begin(), more.end());
    return diduvoder(args);
  }

  TempDir repo_, analyses_;
  EnvGuard path_;
  EnvGuard no_color_;
};

// deep-dive's files and names on the fixture.
const std::vector<std::string> kDeepDive = {
    "--files=src/app/service.py,src/web/App.ts",
    "--fqns=src.app.service.UserService,src.web.App.AppController"};

// The paths under `key` of the list `items`.
std::vector<std::string> paths(const Value& items, const char* key = "path") {
  std::vector<std::string> found;
  for (const Value& item : items) found.push_back(item.at(key).get<std::string>());
  return found;
}

// Every report of a `scan all` of the fixture in `data`, checked for what the fixture holds.
void expect_fixture_reports(const fs::path& data, const fs::path& repo, const std::string& mode) {
  Value status = read_report(data, "ostrel-status.json");
  EXPECT_EQ(status["mode"], mode);
  EXPECT_EQ(status["indexed_files"], 17);
  EXPECT_THAT(status["components"], Contains("src/app"));
  EXPECT_EQ(status["discovery_cache"]["file_count"], 17);

  Value manifest = read_report(data, "file-manifest.json");
  EXPECT_EQ(manifest["project_path"], repo.string());
  EXPECT_EQ(manifest["total_files"], 17);
  EXPECT_THAT(paths(manifest["files"]), Contains("src/native/engine.cpp"));
  EXPECT_EQ(manifest["source"], "talmeq-ostrel");

  Value stack = read_report(data, "tech-stack.json");
  EXPECT_EQ(stack["primary_language"], "python");
  for (const char* language : {"python", "typescript", "java", "go", "cpp"})
    EXPECT_THAT(stack["languages"], Contains(language));
  EXPECT_THAT(stack["indicators_found"], Contains("go.mod (Go)"));

  // category-patterns ran after categories: its layout is the one kept.
  Value categories = read_report(data, "category-patterns.json");
  EXPECT_THAT(categories["pattern_discovery"]["suffixes"], ElementsAre("Service"));
  EXPECT_THAT(paths(categories["categories"]["services"]["symbols"], "name"),
              ElementsAre("UserService", "OrderService"));
  EXPECT_THAT(paths(categories["categories"]["controllers"]["symbols"], "name"),
              ElementsAre("AppController"));
  EXPECT_TRUE(categories["categories"].contains("discovered_service"));

  Value deep = read_report(data, "deep-dive-patterns.json");
  EXPECT_THAT(keys_of(deep["files"]), ElementsAre("src/app/service.py", "src/web/App.ts"));
  Value& app = deep["files"]["src/web/App.ts"];
  EXPECT_THAT(paths(app["symbols"], "name"), Contains("AppController"));
  EXPECT_EQ(app["imports"]["imports"][0]["resolved"], "src/web/format.ts");
  Value& user = deep["symbols"]["src.app.service.UserService"];
  EXPECT_THAT(paths(user["callers"], "name"), ElementsAre("make_service", "test_handle"));
  EXPECT_EQ(user["references"].size(), 3u);
  EXPECT_THAT(user["impact"]["affected_tests"], ElementsAre("tests/test_service.py"));
  EXPECT_EQ(user["hierarchy"]["ancestors"][0]["name"], "BaseService");

  Value config = read_report(data, "config-analysis.json");
  EXPECT_THAT(keys_of(config["config_files"]), ElementsAre("*.yaml", "*.env*", "config"));
  EXPECT_THAT(paths(config["config_files"]["*.yaml"]), ElementsAre("config/app.yaml"));

  Value tests = read_report(data, "test-audit.json");
  EXPECT_THAT(paths(tests["test_files"]), ElementsAre("tests/test_service.py"));
  EXPECT_EQ(tests["coverage_mapping"][0]["covers"]["covers"][0]["path"], "src/app/service.py");

  Value quality = read_report(data, "quality-gates.json");
  EXPECT_EQ(quality["circular_dependencies"]["count"], 0);
  EXPECT_THAT(paths(quality["dead_code"]["symbols"], "name"), Contains("make_service"));
  EXPECT_THAT(paths(quality["hotspots"]["files"]),
              ElementsAre("src/app/service.py", "src/web/App.ts"));
  EXPECT_EQ(quality["quality_score"]["grade"], "A");
}

// The number of entries in the folder `dir`.
size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST_F(Discovery, ScanAllWritesEveryReportAlikeOverTheCommandLineAndTheDaemon) {
  const fs::path over_cli = analyses_.path() / "cli", over_daemon = analyses_.path() / "mcp";
  const Outcome cli_run = scan("all", over_cli, "cli", kDeepDive);
  ASSERT_EQ(cli_run.status, 0) << cli_run.err;
  const Value records = cli_run.record();
  EXPECT_THAT(keys_of(records), ElementsAre("status", "categories", "category-patterns",
                                            "deep-dive", "config", "tests", "quality"));
  for (const auto& [name, record] : records.items()) EXPECT_EQ(record["success"], true) << name;
  // Components: src/app, src/main, src/native, src/web, tests and "." (docs/ and config/ hold no
  // source file; cmd/ and pkg/ are packages of the Go module at the root, which is ".").
  EXPECT_THAT(cli_run.err, HasSubstr("status: 17 files, 6 components, primary language python"));
  EXPECT_EQ(entries(over_cli / "data"), kReports.size());
  expect_fixture_reports(over_cli / "data", repo_.path(), "cli");

  RunningDaemon daemon(repo_.path());
  const Outcome daemon_run = scan("all", over_daemon, "mcp", kDeepDive);
  ASSERT_EQ(daemon_run.status, 0) << daemon_run.err;
  EXPECT_EQ(entries(over_daemon / "data"), kReports.size());
  expect_fixture_reports(over_daemon / "data", repo_.path(), "mcp");
  for (const std::string& report : kReports) {
    Value from_cli = read_report(over_cli / "data", report);
    Value from_daemon = read_report(over_daemon / "data", report);
    if (report == "ostrel-status.json") from_daemon["mode"] = "cli";
    EXPECT_EQ(from_cli, from_daemon) << report;
  }

  // A single query and the enumeration, over the daemon too.
  const Outcome cli =
      diduvoder({"query", "get-file-imports", "--file=src/app/service.py", "--ostrel-mode=cli"});
  const Outcome mcp =
      diduvoder({"query", "get-file-imports", "--file=src/app/service.py", "--ostrel-mode=mcp"});
  ASSERT_EQ(cli.status, 0) << cli.err;
  ASSERT_EQ(mcp.status, 0) << mcp.err;
  EXPECT_EQ(cli.record()["data"], mcp.record()["data"]);
  const Outcome enumeration = diduvoder({"enumerate"});
  ASSERT_EQ(enumeration.status, 0) << enumeration.err;
  EXPECT_EQ(enumeration.record()["stats"]["total_files"], 17);
  EXPECT_THAT(enumeration.record()["component_patterns"]["suffixes"], Contains("Service"));
}

TEST_F(Discovery, AutoTakesARunningDaemonAndTheCommandLineWithoutOne) {
  const fs::path analysis = analyses_.path() / "auto";
  ASSERT_EQ(scan("status", analysis, "auto").status, 0);
  EXPECT_EQ(read_report(analysis / "data", "ostrel-status.json")["mode"], "cli");
  {
    RunningDaemon daemon(repo_.path());
    ASSERT_EQ(scan("status", analysis, "auto").status, 0);
    EXPECT_EQ(read_report(analysis / "data", "ostrel-status.json")["mode"], "mcp");
  }
  // The default mode is auto; the daemon is gone again.
  ASSERT_EQ(diduvoder({"scan", "status", "--analysis-dir=" + analysis.string()}).status, 0);
  EXPECT_EQ(read_report(analysis / "data", "ostrel-status.json")["mode"], "cli");
}

// How often `needle` occurs in `text`.
size_t occurrences(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++count;
  return count;
}

TEST_F(Discovery, AutoWithoutADaemonSaysOnceThatItUsesTheCommandLine) {
  const std::string notice =
      "no talmeq-ostrel daemon for this repository: using the command line; `talmeq-ostrel daemon "
      "start` makes scans faster\n";
  const fs::path analysis = analyses_.path() / "notice";
  // scan all builds one discovery object per scan; the line comes once, on standard error only.
  const Outcome all = scan("all", analysis, "auto");
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(occurrences(all.err, notice), 1u) << all.err;
  EXPECT_EQ(all.record()["status"]["mode"], "cli");
  const Outcome automatic = scan("status", analysis, "auto");
  const Outcome cli = scan("status", analysis, "cli");
  ASSERT_EQ(cli.status, 0) << cli.err;
  EXPECT_EQ(occurrences(cli.err, notice), 0u);
  EXPECT_EQ(automatic.out, cli.out);

  const Outcome query = diduvoder({"query", "index-status"});
  ASSERT_EQ(query.status, 0) << query.err;
  EXPECT_EQ(query.err, notice);
  EXPECT_EQ(query.record()["data"]["status"], "ready");

  RunningDaemon daemon(repo_.path());
  const Outcome served = diduvoder({"query", "index-status"});
  ASSERT_EQ(served.status, 0) << served.err;
  EXPECT_EQ(served.err, "");
}

TEST_F(Discovery, McpWithoutADaemonFailsEveryScanAndWritesNoReport) {
  const fs::path analysis = analyses_.path() / "mcp";
  const Outcome run = scan("all", analysis, "mcp", kDeepDive);
  EXPECT_EQ(run.status, 1);
  const Value records = run.record();
  for (const auto& [name, record] : records.items()) {
    EXPECT_EQ(record["success"], false) << name;
    EXPECT_THAT(run.err, HasSubstr(name + ": failed: "));
  }
  EXPECT_FALSE(fs::exists(analysis / "data"));
  const Outcome enumeration = diduvoder({"enumerate"});
  EXPECT_EQ(enumeration.status, 1);
  EXPECT_THAT(enumeration.record()["error"].get<std::string>(),
              HasSubstr("talmeq-ostrel daemon start"));
}

// An agent in a folder of the code: the commands read the root's index and daemon and write the
// root's analysis folder; a failure says so on the terminal while the JSON goes to a file.
TEST_F(Discovery, FromAFolderBelowTheRootTheRootsIndexDaemonAndAnalysisFolderServe) {
  plovet::testing::git(repo_.path(), {"checkout", "-q", "-b", "analysis/sub"});
  const fs::path app = repo_ / "src/app";
  const auto in_app = [&](const std::string& line) {
    auto r = plovet::base::process::run({"sh", "-c", line},
                                        {.cwd = app, .timeout = std::chrono::seconds(300)});
    return Outcome{r.exit_code, r.out, r.err};
  };
  {
    RunningDaemon daemon(repo_.path());
    // Enumerated (also through --path) before the scan writes its reports, which the daemon may
    // index as soon as they are there.
    const Outcome enumeration = in_app("diduvoder enumerate");
    ASSERT_EQ(enumeration.status, 0) << enumeration.err;
    EXPECT_EQ(enumeration.record()["stats"]["total_files"], 17);
    // A --path that names the folder itself (or another one inside the repository) reaches the
    // same daemon and index, and says that they cover the whole repository.
    for (const char* line : {"diduvoder enumerate --path=.", "diduvoder enumerate --path=../web"}) {
      SCOPED_TRACE(line);
      const Outcome named = in_app(line);
      ASSERT_EQ(named.status, 0) << named.err;
      EXPECT_EQ(named.record()["stats"]["total_files"], 17);
      EXPECT_THAT(named.err, HasSubstr("this covers the whole repository"));
    }
    const Outcome status = in_app("diduvoder scan status --ostrel-mode=mcp");
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(read_report(repo_ / ".analysis/sub/data", "ostrel-status.json")["indexed_files"], 17);
    const Outcome query = in_app("diduvoder query search-symbols --query UserService");
    ASSERT_EQ(query.status, 0) << query.err;
    EXPECT_EQ(query.record()["data"]["symbols"][0]["fqn"], "app.service.UserService");
    const Outcome named_scan = in_app("diduvoder scan status --path=. --ostrel-mode=mcp");
    ASSERT_EQ(named_scan.status, 0) << named_scan.err;
    EXPECT_THAT(named_scan.err, HasSubstr("this covers the whole repository"));
  }
  const Outcome down = in_app("diduvoder enumerate > enumeration.json");
  EXPECT_EQ(down.status, 1);
  EXPECT_EQ(down.err,
            "Error: talmeq-ostrel daemon not running. Start with: talmeq-ostrel daemon start\n");
  for (const char* stray : {".analysis", ".talmeq-ostrel"})
    EXPECT_FALSE(fs::exists(app / stray)) << stray;
}

TEST_F(Discovery, ConcurrentDeepDiveRunsLoseNothing) {
  const fs::path analysis = analyses_.path() / "deep";
  const std::vector<std::string> files = {
      "src/app/service.py",    "src/app/util.py",
      "src/web/App.ts",        "src/web/format.ts",
      "pkg/lib/lib.go",        "cmd/tool/main.go",
      "src/native/engine.cpp", "src/main/java/com/acme/OrderService.java"};
  RunningDaemon daemon(repo_.path());
  // One process per file, all started at once, each with one symbol too.
  std::string line;
  for (size_t i = 0; i < files.size(); ++i) {
    line += plovet::base::shell_quote(DIDUVODER_BINARY) +
            " scan deep-dive --ostrel-mode=" + (i % 2 == 0 ? "mcp" : "cli") +
            " --analysis-dir=" + plovet::base::shell_quote(analysis.string()) +
            " --files=" + files[i] + " --fqns=symbol." + std::to_string(i) + " > /dev/null 2>&1 & ";
  }
  line += "wait";
  const auto all = plovet::base::process::run(
      {"sh", "-c", line}, {.cwd = repo_.path(), .timeout = std::chrono::seconds(300)});
  ASSERT_EQ(all.exit_code, 0) << all.err;
  Value deep = read_report(analysis / "data", "deep-dive-patterns.json");
  EXPECT_THAT(keys_of(deep["files"]), ::testing::UnorderedElementsAreArray(files));
  EXPECT_EQ(deep["symbols"].size(), files.size());
  EXPECT_FALSE(fs::exists(analysis / "data" / "deep-dive-patterns.lock"));
  // A later run adds to what is there.
  ASSERT_EQ(scan("deep-dive", analysis, "mcp", {"--files=tests/test_service.py"}).status, 0);
  EXPECT_EQ(read_report(analysis / "data", "deep-dive-patterns.json")["files"].size(),
            files.size() + 1);
}

// A history git cannot read (an object gone, as from a partial clone): get-hotspots fails with
// git's first error line, and the quality scan takes that as any failed query: no hotspots, and
// the scan still succeeds.
TEST_F(Discovery, AnUnreadableHistoryFailsHotspotsAndTheQualityScanGoesOn) {
  std::string blob = plovet::testing::git(repo_.path(), {"rev-parse", "HEAD:src/app/service.py"});
  blob.pop_back();  // the newline
  fs::remove(repo_.path() / ".git/objects" / blob.substr(0, 2) / blob.substr(2));
  const auto hotspots =
      plovet::base::process::run({"talmeq-ostrel", "query", "get-hotspots"},
                                 {.cwd = repo_.path(), .timeout = std::chrono::seconds(300)});
  EXPECT_EQ(hotspots.exit_code, 1);
  EXPECT_EQ(hotspots.out, "");
  EXPECT_THAT(hotspots.err, HasSubstr("git log failed: fatal: unable to read " + blob));

  const fs::path analysis = analyses_.path() / "quality";
  const Outcome run = scan("quality", analysis, "cli");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.record()["success"], true);
  EXPECT_EQ(run.record()["hotspots"], 0);
  Value quality = read_report(analysis / "data", "quality-gates.json");
  EXPECT_EQ(quality["hotspots"]["files"], Value::array());
  EXPECT_EQ(quality["hotspots"]["components"], Value::array());
}

}  // namespace
