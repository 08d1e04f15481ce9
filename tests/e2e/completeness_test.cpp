// Whole-binary runs: what the code-index tool says of an answer it could not work out whole (a
// search stopped at its bound, dead code not computed, a language it cannot read for symbols)
// reaches the records, reports and lines that diduvoder prints, so that "none" and "not worked
// out" never look alike.

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plovet/base/process.hpp"
#include "support/ostrel_fixture.hpp"
#include "support/scan_reports.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using plovet::base::Value;
using plovet::testing::json;
using plovet::testing::read_report;
using plovet::testing::TempDir;
using plovet::testing::write_file;
using ::testing::HasSubstr;

struct ProgramRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the built `binary` with `args` in `cwd`.
ProgramRun run_program(const char* binary, std::vector<std::string> args, const fs::path& cwd) {
  args.insert(args.begin(), binary);
  auto r = plovet::base::process::run(args, {.cwd = cwd, .timeout = std::chrono::seconds(600)});
  return {r.exit_code, r.out, r.err};
}

class AnswerCompleteness : public ::testing::Test {
 protected:
  AnswerCompleteness()
      : path_("PATH", fs::path(DIDUVODER_BINARY).parent_path().string() + ":" +
                          (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")),
        no_color_("NO_COLOR", "1") {}

  // A git repository of `files`, committed.
  void make(const std::vector<std::pair<std::string, std::string>>& files) {
    plovet::testing::init_repo(repo_.path(), "main", false);
    for (const auto& [path, content] : files) write_file(repo_.path() / path, content);
    plovet::testing::git(repo_.path(), {"add", "-A"});
    plovet::testing::git(repo_.path(), {"commit", "-q", "-m", "fixture"});
  }
  ProgramRun tool(std::vector<std::string> args) {
    args.insert(args.begin(), "query");
    return run_program(TALMEQ_OSTREL_BINARY, std::move(args), repo_.path());
  }
  ProgramRun diduvoder(std::vector<std::string> args, const std::string& mode = "cli") {
    args.push_back("--ostrel-mode=" + mode);
    return run_program(DIDUVODER_BINARY, std::move(args), repo_.path());
  }
  ProgramRun scan(const std::string& which, const std::string& mode = "cli") {
    return diduvoder({"scan", which, "--analysis-dir=" + analysis_.path().string()}, mode);
  }
  fs::path data() const { return analysis_.path() / "data"; }

  TempDir repo_, analysis_;
  plovet::testing::EnvGuard path_, no_color_;
};

TEST_F(AnswerCompleteness, DeadCodeThatWasNotComputedNeverReadsAsNone) {
  // A file whose name is not UTF-8 is left out of the index: any name may be used in it.
  make({{"app/service.py", "def orphan():\n    return 1\n"}, {"app/b\xff.py", "orphan()\n"}});
  const ProgramRun direct = tool({"get-dead-code"});
  ASSERT_EQ(direct.status, 0) << direct.err;
  ASSERT_THAT(direct.out, HasSubstr("skipped_files"));

  const ProgramRun query = diduvoder({"query", "get-dead-code"});
  ASSERT_EQ(query.status, 0) << query.err;
  const Value dead = json(query.out)["data"];
  EXPECT_EQ(dead["symbols"], Value::array());
  EXPECT_THAT(dead.value("note", ""), HasSubstr("nothing is reported"));
  EXPECT_EQ(dead["skipped_files"]["count"], 1);
  EXPECT_EQ(dead["precision"], "name-based");

  const ProgramRun quality = scan("quality");
  ASSERT_EQ(quality.status, 0) << quality.err;
  EXPECT_THAT(quality.err, HasSubstr("quality: score 100 (A), 0 cycles, 0 dead-code symbols"));
  EXPECT_THAT(quality.err, HasSubstr("; dead code: nothing is reported while files are left out"));
  EXPECT_THAT(json(quality.out).value("coverage_note", ""), HasSubstr("dead code: "));
  const Value report = read_report(data(), "quality-gates.json");
  EXPECT_EQ(report["quality_score"]["score"], 100);  // the score is the Part's, the note its own
  EXPECT_THAT(report.value("coverage_note", ""), HasSubstr("skipped_files"));
}

TEST_F(AnswerCompleteness, ASearchStoppedAtItsBoundSaysSoThroughEveryPage) {
  // Some 410,000 calls of one name: more than a search takes steps for.
  std::string calls;
  for (int i = 0; i < 10000; ++i) calls += "ping()\n";
  std::vector<std::pair<std::string, std::string>> files = {
      {"lib/ping.py", "def ping():\n    return 1\n"}};
  for (int i = 0; i < 41; ++i) files.emplace_back("calls/c" + std::to_string(i) + ".py", calls);
  make(files);
  const ProgramRun direct = tool({"get-references", "--fqn", "ping", "--limit", "1"});
  ASSERT_EQ(direct.status, 0) << direct.err;
  ASSERT_EQ(json(direct.out)["truncated"], true);

  const ProgramRun query = diduvoder({"query", "get-references", "--fqn", "ping"});
  ASSERT_EQ(query.status, 0) << query.err;
  const Value references = json(query.out)["data"];
  EXPECT_EQ(references["fetched_count"], 2000);  // 20 pages of 100
  EXPECT_EQ(references["truncated"], true);
  EXPECT_EQ(references["precision"], "name-based");
}

TEST_F(AnswerCompleteness, ALanguageWithoutAReaderIsNamedByTheStatusAndTheCountingScans) {
  // Groovy is a programming language of the index without a reader of symbols.
  make({{"app/service.py", "class UserService:\n    pass\n\n\nclass ServiceTest:\n    pass\n"},
        {"app/Widget.groovy", "class WidgetService {\n  def render() { new UserService() }\n}\n"},
        {"tests/test_service.py", "from app.service import UserService\n"}});
  const ProgramRun status = diduvoder({"query", "index-status"});
  ASSERT_EQ(status.status, 0) << status.err;
  const Value answer = json(status.out)["data"];
  EXPECT_EQ(answer["health"], "partial");
  EXPECT_EQ(answer["symbol_extraction"], "partial");
  EXPECT_EQ(answer["unread_languages"], Value::array({"groovy"}));
  EXPECT_EQ(answer["coverage"]["groovy"]["files_with_symbols"], 0);

  struct Case {
    const char* scan;
    const char* report;
    const char* line;  // the scan's figures, still there before the note
  };
  for (const Case& c : {Case{"categories", "category-patterns.json", "categories: 1 categories"},
                        Case{"tests", "test-audit.json", "tests: 1 test files, 1 test classes"},
                        Case{"quality", "quality-gates.json", "quality: score 100 (A)"}}) {
    SCOPED_TRACE(c.scan);
    const ProgramRun run = scan(c.scan);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.line));
    EXPECT_THAT(run.err, HasSubstr("no symbols are read from groovy files"));
    EXPECT_EQ(json(run.out)["unread_languages"], Value::array({"groovy"}));
    const Value report = read_report(data(), c.report);
    EXPECT_EQ(report["unread_languages"], Value::array({"groovy"}));
    EXPECT_THAT(report.value("coverage_note", ""), HasSubstr("groovy"));
  }

  // The daemon answers as the command line does.
  plovet::testing::RunningDaemon daemon(repo_.path());
  const ProgramRun over_daemon = diduvoder({"query", "index-status"}, "mcp");
  ASSERT_EQ(over_daemon.status, 0) << over_daemon.err;
  EXPECT_EQ(json(over_daemon.out)["data"], answer);
  const ProgramRun quality = scan("quality", "mcp");
  ASSERT_EQ(quality.status, 0) << quality.err;
  EXPECT_THAT(quality.err, HasSubstr("no symbols are read from groovy files"));
}

}  // namespace
