// scan, enumerate and query as the command line reaches them: parsing, the argument checks and
// the exit status, with the fake talmeq-ostrel command line on PATH.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands.hpp"
#include "fakes/cli/fake_cli.hpp"
#include "plovet/base/errors.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/core/prompts.hpp"
#include "query_command.hpp"
#include "support/scan_reports.hpp"
#include "support/test_support.hpp"

namespace diduvoder {
namespace {

namespace fs = std::filesystem;
using plovet::testing::CwdGuard;
using plovet::testing::FakeCli;
using plovet::testing::json;
using plovet::testing::TempDir;
using ::testing::HasSubstr;
using Json = FakeCli::Json;

// Sends what is written to `stream` into a buffer while alive.
class Capture {
 public:
  explicit Capture(std::ostream& stream) : stream_(stream), saved_(stream.rdbuf(text_.rdbuf())) {}
  ~Capture() { stream_.rdbuf(saved_); }
  std::string text() const { return text_.str(); }

 private:
  std::ostream& stream_;
  std::ostringstream text_;
  std::streambuf* saved_;
};

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// The action that parsing `args` (after the program name) selects. Throws CLI::ParseError.
Action parse(std::vector<std::string> args) {
  CLI::App app;
  Action action;
  register_discovery_commands(app, action);
  std::reverse(args.begin(), args.end());  // CLI11 takes a vector last argument first
  app.parse(args);
  return action;
}

// Parses `args` and runs the command as main does, its output captured.
Outcome run(std::vector<std::string> args) {
  Action action = parse(std::move(args));
  Capture out(std::cout), err(std::cerr);
  int status;
  try {
    status = action();
  } catch (const plovet::base::ExitRequest& request) {
    status = request.code;
  }
  return {status, out.text(), err.text()};
}

Json ready_index() {
  return {{"rules",
           {{{"tool", "index-status"},
             {"reply", {{"status", "ready"}, {"files_indexed", 1}, {"symbols_indexed", 1}}}},
            {{"tool", "list-files"}, {"reply", {{"files", Json::array()}}}}}}};
}

TEST(ScanCommand, UsageErrors) {
  EXPECT_THROW(parse({"scan"}), CLI::ParseError);
  EXPECT_THROW(parse({"scan", "everything"}), CLI::ParseError);
  EXPECT_THROW(parse({"scan", "status", "--files=a.py"}), CLI::ValidationError);
  EXPECT_THROW(parse({"scan", "quality", "--fqns=a.B"}), CLI::ValidationError);
  EXPECT_NO_THROW(parse({"scan", "deep-dive", "--files=a.py,b.py", "--fqns=a.B"}));
  EXPECT_NO_THROW(parse({"scan", "all", "--files=a.py"}));
}

TEST(ScanCommand, CreatesTheDataFolderOfTheAnalysisDirAndReportsSuccess) {
  TempDir project, analysis;
  FakeCli fake(ready_index());
  const fs::path dir = analysis.path() / "proj-001";
  const Outcome o = run({"scan", "config", "--path=" + project.path().string(),
                         "--analysis-dir=" + dir.string(), "--ostrel-mode=cli"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(json(o.out)["output"], (dir / "data" / "config-analysis.json").string());
  EXPECT_THAT(o.err, HasSubstr("config: 0 configuration files of 0 kinds"));
  // Every query ran in the project folder.
  for (const Json& r : fake.runs()) EXPECT_EQ(r["cwd"], project.path().string());
}

TEST(ScanCommand, TheDataFolderFollowsTheAnalysisBranchWhenNoneIsNamed) {
  TempDir repo;
  plovet::testing::init_repo(repo.path(), "analysis/proj-002");
  fs::create_directories(repo / "backend/app");
  // From the root and from a folder below it: the root's project and analysis folder.
  for (const char* folder : {".", "backend/app"}) {
    SCOPED_TRACE(folder);
    CwdGuard cwd(repo / folder);
    FakeCli fake(ready_index());
    const Outcome o = run({"scan", "tests", "--ostrel-mode=cli"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::exists(repo.path() / ".analysis/proj-002/data/test-audit.json"));
    for (const Json& r : fake.runs()) EXPECT_EQ(r["cwd"], fs::canonical(repo.path()).string());
    fs::remove_all(repo.path() / ".analysis");
  }
  EXPECT_FALSE(fs::exists(repo / "backend/app/.analysis"));
}

// A data folder found from the branch or named relatively that resolves out of the repository (a
// committed link on its way, `.analysis` or one in the folder named, or a climb with "..") is
// refused before any report is written; an absolute folder typed by the user is taken as it stands.
TEST(ScanCommand, RefusesADataFolderThatALinkSendsOutOfTheRepository) {
  TempDir top;
  const fs::path repo = top / "repo", outside = top / "outside";
  fs::create_directories(outside);
  fs::create_directories(repo);
  plovet::testing::init_repo(repo, "analysis/proj");
  fs::create_directory_symlink("../outside", repo / ".analysis");
  fs::create_directory_symlink("../outside", repo / "out");
  CwdGuard cwd(repo);
  for (const char* given : {"", "--analysis-dir=out/an", "--analysis-dir=../outside/an"}) {
    SCOPED_TRACE(given);
    FakeCli fake(ready_index());
    std::vector<std::string> args = {"scan", "all", "--ostrel-mode=cli"};
    if (*given) args.emplace_back(given);
    EXPECT_THROW(run(args), plovet::base::ValueError);  // main: "Error: ..." and exit status 1
    EXPECT_TRUE(fs::is_empty(outside));
  }
  FakeCli fake(ready_index());
  const Outcome typed =
      run({"scan", "config", "--ostrel-mode=cli", "--analysis-dir=" + (repo / "out/an").string()});
  EXPECT_EQ(typed.status, 0) << typed.err;
  EXPECT_TRUE(fs::exists(outside / "an/data/config-analysis.json"));
}

// The code index belongs to the repository: from a folder below the root, and with a --path that
// names a folder inside the repository, the project is the root, and a --path that is no root
// says so on standard error.
TEST(QueryCommand, FromAFolderBelowTheRootTheProjectIsTheRoot) {
  TempDir repo;
  plovet::testing::init_repo(repo.path());
  fs::create_directories(repo / "backend/app");
  CwdGuard cwd(repo / "backend");
  FakeCli fake(Json{{"rules", {{{"tool", "get-components"}, {"reply", {{"components", {}}}}}}}});
  const Outcome bare = run({"query", "get-components", "--ostrel-mode=cli"});
  EXPECT_EQ(bare.status, 0);
  EXPECT_EQ(bare.err.find("covers the whole repository"), std::string::npos) << bare.err;
  const Outcome named = run({"query", "get-components", "--ostrel-mode=cli", "--path=app"});
  EXPECT_EQ(named.status, 0);
  EXPECT_NE(named.err.find("this covers the whole repository"), std::string::npos) << named.err;
  ASSERT_EQ(fake.runs().size(), 2u);
  for (const Json& r : fake.runs()) EXPECT_EQ(r["cwd"], fs::canonical(repo.path()).string());
}

TEST(ScanCommand, AFailedScanStillPrintsItsRecordAndExitsOne) {
  TempDir project, analysis;
  FakeCli fake;  // an index of unknown status
  const Outcome o = run({"scan", "status", "--path=" + project.path().string(),
                         "--analysis-dir=" + analysis.path().string(), "--ostrel-mode=cli"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(json(o.out)["success"], false);
  EXPECT_THAT(o.err, HasSubstr("status: failed: Index not ready. Status: unknown"));
  EXPECT_FALSE(fs::exists(analysis.path() / "data")) << "a scan that fails writes nothing";
}

TEST(ScanCommand, BadArgumentsEndWithStatusOneAndTheirMessage) {
  TempDir project, analysis;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"scan", "status", "--path=" + (project.path() / "missing").string(),
        "--analysis-dir=" + analysis.path().string()},
       "Error: Project path does not exist: " + (project.path() / "missing").string()},
      {{"scan", "status", "--path=" + project.path().string(),
        "--analysis-dir=" + analysis.path().string(), "--ostrel-mode=MCP"},
       "Error: Invalid mode 'MCP'. Use: cli, mcp, or auto"},
      {{"enumerate", "--path=" + (project.path() / "missing").string()},
       "Error: Project path does not exist"},
      {{"query", "get-components", "--path=" + project.path().string(), "--ostrel-mode=x"},
       "Error: Invalid mode 'x'. Use: cli, mcp, or auto"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, 1) << c.message;
    EXPECT_EQ(o.out, "");
    EXPECT_THAT(o.err, HasSubstr(c.message));
  }
  EXPECT_TRUE(fs::is_empty(analysis.path())) << "nothing is created for bad arguments";
}

TEST(EnumerateCommand, WithoutADaemonPrintsTheFailureRecordAndExitsOne) {
  TempDir repo;
  plovet::testing::init_repo(repo.path());
  const Outcome o = run({"enumerate", "--path=" + repo.path().string()});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(json(o.out),
            json(R"({"success": false, "error": "talmeq-ostrel daemon not running. Start with: )"
                 R"(talmeq-ostrel daemon start"})"));
  // The message reaches the terminal too when the JSON goes to a file.
  EXPECT_EQ(o.err,
            "Error: talmeq-ostrel daemon not running. Start with: talmeq-ostrel daemon start\n");
}

TEST(QueryCommand, RunsTheToolInTheProjectWithTheFileAsItsPath) {
  TempDir project;
  FakeCli fake(Json{{"rules", {{{"tool", "get-file-imports"}, {"reply", {{"imports", {"os"}}}}}}}});
  const Outcome o = run({"query", "get-file-imports", "--file", "src/a.py", "--path",
                         project.path().string(), "--ostrel-mode", "cli"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(json(o.out)["data"], json(R"({"imports": ["os"]})"));
  ASSERT_EQ(fake.runs().size(), 1u);
  EXPECT_EQ(fake.arguments()[0],
            (std::vector<std::string>{"query", "get-file-imports", "--path", "src/a.py"}));
  EXPECT_EQ(fake.runs()[0]["cwd"], project.path().string());
}

TEST(QueryCommand, AFailedQueryExitsOne) {
  TempDir project;
  FakeCli fake(
      Json{{"rules", {{{"tool", "get-callers"}, {"stderr", "no such\n  symbol\n"}, {"exit", 1}}}}});
  const Outcome o = run({"query", "get-callers", "--fqn=a.f", "--path=" + project.path().string(),
                         "--ostrel-mode=cli"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(json(o.out)["success"], false);
  // Its message, on one line of standard error.
  EXPECT_THAT(o.err, ::testing::StartsWith("Error: "));
  EXPECT_THAT(o.err, HasSubstr("no such symbol"));
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  EXPECT_THROW(parse({"query"}), CLI::ParseError) << "a tool must be named";
}

TEST(QueryCommand, AnUnknownToolIsNamedWithTheListOfTools) {
  try {
    parse({"query", "nosuchtool", "--fqn=a.f"});
    ADD_FAILURE() << "expected a usage error";
  } catch (const CLI::ParseError& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.rfind("unknown tool 'nosuchtool'\ntools:\n  ", 0), 0u) << message;
    for (const query::QueryTool& tool : query::QUERY_TOOLS())
      EXPECT_THAT(message, HasSubstr("\n  " + tool.name)) << tool.name;
  }
  // An unknown flag of a known tool stays an error of its own.
  EXPECT_THROW(parse({"query", "get-callers", "--fqn=a.f", "--bogus=1"}), CLI::ParseError);
  EXPECT_THROW(parse({"query", "get-callers", "--fqn=a.f", "stray"}), CLI::ParseError);
}

// The command lines in backticks of `text` that run one of the discovery commands.
std::vector<std::string> discovery_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = text.find("`diduvoder "); at != std::string::npos;
       at = text.find("`diduvoder ", at + 1)) {
    const size_t end = text.find('`', at + 1);
    std::string line = text.substr(at + 1, end - at - 1);
    line = line.substr(0, line.find(" > "));  // without a redirection of its output
    for (const char* command : {"diduvoder scan ", "diduvoder enumerate", "diduvoder query "})
      if (line.rfind(command, 0) == 0) lines.push_back(line);
  }
  return lines;
}

TEST(DiscoveryPrompts, EveryDiscoveryCommandTheAnalysisPromptsNameParses) {
  size_t checked = 0;
  for (const char* workflow : {"analyze-project", "deepwiki"}) {
    for (const std::string& id : plovet::core::prompts::get_stage_order(workflow)) {
      std::string fragment;
      try {
        fragment = plovet::core::prompts::get_prompt_fragment(workflow, id);
      } catch (const plovet::base::FileNotFoundError&) {
        continue;  // a stage that loads the fragment of its first chunk
      }
      for (std::string line : discovery_lines(fragment)) {
        SCOPED_TRACE(std::string(workflow) + "/" + id + ": " + line);
        // The placeholders the prompts ask the agent to fill.
        for (const char* placeholder : {"{{analysis_dir}}", "PROJECT", "FILES", "NAMES"})
          for (size_t at = line.find(placeholder); at != std::string::npos;
               at = line.find(placeholder))
            line.replace(at, std::string(placeholder).size(), "x");
        std::vector<std::string> args = plovet::base::split(line, " ");
        args.erase(args.begin());  // the program
        try {
          parse(args);
        } catch (const CLI::CallForHelp&) {
          // `diduvoder query --help` is named for the list of queries.
        }
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, 12u);
}

}  // namespace
}  // namespace diduvoder
