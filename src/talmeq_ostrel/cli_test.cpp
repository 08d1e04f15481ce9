// Whole-process runs of the built talmeq-ostrel command line.

#include "talmeq_ostrel/cli.hpp"

#include <gtest/gtest.h>

#include "plovet/base/pyjson.hpp"
#include "support/ostrel_fixture.hpp"
#include "talmeq_ostrel/tools/table.hpp"

namespace talmeq_ostrel::cli {
namespace {

namespace fs = std::filesystem;
using plovet::base::Value;
using plovet::testing::run_ostrel;
using plovet::testing::TempDir;

// One fixture project is built once for the whole suite, so tests using dir_ must not change its
// files. A test that adds files makes a TempDir of its own.
class Cli : public ::testing::Test {
 protected:
  // The fixture written here is what the counts below rely on: 17 indexed files and two symbols
  // matching "%Service".
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    plovet::testing::make_ostrel_fixture(dir_->path());
  }
  // Resets the pointer after deleting so nothing later sees a dangling folder.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static TempDir* dir_;
};
TempDir* Cli::dir_ = nullptr;

// No index exists before the first run. index-status reporting "ready" shows that a query builds
// the index itself.
TEST_F(Cli, FirstQueryBuildsTheIndexAndPrintsOneJsonDocument) {
  auto r = run_ostrel(dir_->path(), {"query", "index-status"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Value status = plovet::base::pyjson::loads(r.out);
  EXPECT_EQ(status["status"], "ready");
  EXPECT_EQ(status["files_indexed"], 17);
  // Standard output holds exactly one JSON document, ending in "}" and one newline.
  EXPECT_TRUE(r.out.ends_with("}\n"));

  // "%Service" matches two symbols. With --limit 1 the page holds one, total_count still counts
  // both, and has_more announces a further page.
  auto page =
      run_ostrel(dir_->path(), {"query", "search-symbols", "--query", "%Service", "--limit", "1"});
  ASSERT_EQ(page.exit_code, 0) << page.err;
  Value p = plovet::base::pyjson::loads(page.out);
  EXPECT_EQ(p["symbols"].size(), 1u);
  EXPECT_EQ(p["total_count"], 2);
  EXPECT_EQ(p["has_more"], true);
}

// Uses its own folder, since adding b.py would change the shared fixture's counts.
TEST_F(Cli, RefreshesBeforeEachQuery) {
  TempDir dir;
  plovet::testing::write_file(dir / "a.py", "def first():\n    pass\n");
  ASSERT_EQ(run_ostrel(dir.path(), {"query", "index-status"}).exit_code, 0);
  // b.py appears only after the index exists. A total_count of 1 for "second" shows the query
  // refreshed the index before answering.
  plovet::testing::write_file(dir / "b.py", "def second():\n    pass\n");
  auto r = run_ostrel(dir.path(), {"query", "search-symbols", "--query", "second"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(plovet::base::pyjson::loads(r.out)["total_count"], 1);
}

// Exit code 2 marks bad usage: an unknown tool or command, or a missing, unknown or malformed
// argument. Code 1 marks a request that parses but fails: a path outside the project, an unindexed
// file, or a bad regex.
TEST_F(Cli, FailuresPrintNothingOnStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  // The underscore spelling "search_symbols" is also an unknown tool, so names match only with
  // hyphens.
  const Case cases[] = {
      {{"query", "no-such-tool"}, 2, "Error: unknown tool 'no-such-tool'\ntools:\n  index-status"},
      {{"query", "search_symbols", "--query", "x"}, 2, "unknown tool 'search_symbols'\ntools:\n"},
      {{"query", "search-symbols"}, 2, "Missing required argument query"},
      {{"query", "list-files", "--bogus", "1"}, 2, "Unknown option --bogus"},
      {{"query", "list-files", "--limit", "many"}, 2, "expected an integer"},
      {{"query", "get-hotspots", "--since", "1 day"}, 2, "since"},
      {{"query", "get-file-symbols", "--path", "../etc/passwd"}, 1, "inside the project"},
      {{"query", "get-file-symbols", "--path", "/etc/passwd"}, 1, "relative to the project"},
      {{"query", "get-file-imports", "--path", "nope.py"}, 1, "File not found in index: nope.py"},
      {{"query", "search-code", "--query", "(", "--is-regex", "true"},
       1,
       "Invalid regular expression"},
      {{"frobnicate"}, 2, "unknown command"},
      {{"index", "--fast"}, 2, "unknown argument"},
  };
  for (const auto& c : cases) {
    auto r = run_ostrel(dir_->path(), c.args);
    // c.args.back() labels a failing case by its last argument, which tells the cases apart.
    EXPECT_EQ(r.exit_code, c.code) << c.args.back() << ": " << r.err;
    // Standard output stays empty on every failure, so a caller that parses it never sees half an
    // answer.
    EXPECT_EQ(r.out, "") << c.args.back();
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // An unknown tool's message lists every tool.
  const auto unknown = run_ostrel(dir_->path(), {"query", "nosuchtool"});
  // Every tool must appear on its own line, indented two spaces and followed by a space, as the
  // error's tool list lays it out.
  for (const auto& tool : tools::TOOLS())
    EXPECT_NE(unknown.err.find("\n  " + tool.name + " "), std::string::npos) << tool.name;
}

// A flag's value may follow it after "=", as with the other programs; a value that holds "=" in
// its place after the flag stays whole. --version prints the version.
TEST_F(Cli, FlagsTakeTheirValueAfterAnEqualsSignAndTheVersionPrints) {
  // Each pair runs once with "--flag=value" and once with flag and value apart, and the outputs
  // must match. The third pair shows only the first "=" splits: "--query=--x=1" yields the value
  // "--x=1".
  const std::pair<std::vector<std::string>, std::vector<std::string>> same[] = {
      {{"query", "get-hotspots", "--since=5y", "--limit=3"},
       {"query", "get-hotspots", "--since", "5y", "--limit", "3"}},
      {{"query", "search-code", "--query", "a=b", "--limit=2"},
       {"query", "search-code", "--query", "a=b", "--limit", "2"}},
      {{"query", "search-code", "--query=--x=1"}, {"query", "search-code", "--query", "--x=1"}},
  };
  for (const auto& [joined, apart] : same) {
    // joined[2] is the tool name, so a failure names its pair.
    SCOPED_TRACE(joined[2]);
    const auto one = run_ostrel(dir_->path(), joined);
    ASSERT_EQ(one.exit_code, 0) << one.err;
    EXPECT_EQ(one.out, run_ostrel(dir_->path(), apart).out);
  }
  const auto version = run_ostrel(dir_->path(), {"--version"});
  EXPECT_EQ(version.exit_code, 0) << version.err;
  EXPECT_EQ(version.out, std::string("talmeq-ostrel ") + PLOVET_VERSION + "\n");
}

TEST_F(Cli, IndexAndHelp) {
  // --full rebuilds the shared fixture's index and must still find all 17 files, the count later
  // tests expect.
  auto full = run_ostrel(dir_->path(), {"index", "--full"});
  EXPECT_EQ(full.exit_code, 0) << full.err;
  EXPECT_NE(full.out.find("indexed 17 files"), std::string::npos) << full.out;
  // Every help form, top-level or per command or tool, exits 0 and prints usage on standard
  // output.
  for (std::vector<std::string> args : {std::vector<std::string>{"--help"},
                                        {"index", "--help"},
                                        {"query", "--help"},
                                        {"query", "search-code", "--help"},
                                        {"daemon", "--help"}}) {
    auto r = run_ostrel(dir_->path(), args);
    EXPECT_EQ(r.exit_code, 0) << args.back();
    EXPECT_NE(r.out.find("usage: talmeq-ostrel"), std::string::npos);
  }
  // Per-tool help lists that tool's own options, such as search-code's --file-pattern.
  EXPECT_NE(run_ostrel(dir_->path(), {"query", "search-code", "--help"}).out.find("--file-pattern"),
            std::string::npos);
}

// Standard output on a full device or closed: the answer is lost, so the run fails with a message
// on standard error instead of exiting 0.
TEST_F(Cli, OutputThatCannotBeWrittenFails) {
  // ">/dev/full" makes each write fail for lack of space, while ">&-" closes standard output
  // altogether. Both must end in exit code 1, for queries and for index alike.
  for (const char* redirect : {">/dev/full", ">&-"}) {
    for (const char* command : {"query list-files", "query index-status", "index"}) {
      SCOPED_TRACE(std::string(command) + " " + redirect);
      // The binary arrives as $0 and exec replaces the shell with it, so the redirect applies to
      // the program itself and the exit code seen is its own.
      std::string script = std::string("exec \"$0\" ") + command + " " + redirect;
      auto r = plovet::base::process::run({"sh", "-c", script, TALMEQ_OSTREL_BINARY},
                                          {.cwd = dir_->path()});
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_NE(r.err.find("Error: cannot write to standard output"), std::string::npos) << r.err;
    }
  }
  // The index is whole and answers as before.
  auto r = run_ostrel(dir_->path(), {"query", "index-status"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // 17 is the fixture's file count, unchanged by the six failed runs before.
  EXPECT_EQ(plovet::base::pyjson::loads(r.out)["files_indexed"], 17);
}

// The commands run from backend/ inside a repository rooted at dir. The listing, the path
// arguments and the index location all belong to that root, not to the folder the command runs in.
TEST(CliRoot, IndexAndQueryFromASubFolderWorkOnTheRepository) {
  TempDir dir;
  plovet::testing::init_repo(dir.path(), "main", false);
  plovet::testing::write_file(dir / "backend/app/crud.py", "def create_user():\n    pass\n");
  plovet::testing::write_file(dir / "frontend/api.ts", "export function call() {}\n");
  fs::path backend = dir / "backend";

  auto indexed = run_ostrel(backend, {"index"});
  ASSERT_EQ(indexed.exit_code, 0) << indexed.err;
  EXPECT_NE(indexed.out.find("indexed 2 files"), std::string::npos) << indexed.out;
  auto files = run_ostrel(backend, {"query", "list-files"});
  ASSERT_EQ(files.exit_code, 0) << files.err;
  std::vector<std::string> paths;
  Value listed = plovet::base::pyjson::loads(files.out);
  for (const auto& f : listed["files"]) paths.push_back(f["path"].get<std::string>());
  // frontend/api.ts lies outside the working folder yet is listed with its root-relative path, so
  // the whole repository is indexed.
  EXPECT_EQ(paths, (std::vector<std::string>{"backend/app/crud.py", "frontend/api.ts"}));
  // A path argument is relative to the repository root too.
  auto symbols =
      run_ostrel(backend / "app", {"query", "get-file-symbols", "--path", "backend/app/crud.py"});
  ASSERT_EQ(symbols.exit_code, 0) << symbols.err;
  EXPECT_EQ(plovet::base::pyjson::loads(symbols.out)["symbols"][0]["name"], "create_user");
  // The index database exists only at the repository root, never in the sub-folders the commands
  // ran from.
  EXPECT_TRUE(fs::exists(dir / ".talmeq-ostrel/index.db"));
  EXPECT_FALSE(fs::exists(backend / ".talmeq-ostrel"));
  EXPECT_FALSE(fs::exists(backend / "app/.talmeq-ostrel"));
}

// Runs the shell `script` with the folder `dir` mounted read-only in a mount namespace of its own
// ($1 names the folder); nullopt where no such namespace can be made.
std::optional<plovet::base::process::Result> on_read_only(const fs::path& dir,
                                                          const std::string& script) {
  // unshare -rm makes a private mount namespace as mapped root. Bind-mounting the folder onto
  // itself and remounting it read-only then affects only this child. "sh" fills $0, so the folder
  // is $1.
  auto run = [&dir](const std::string& body) {
    return plovet::base::process::run(
        {"unshare", "-rm", "sh", "-c",
         "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && " + body, "sh",
         dir.string()},
        {.timeout = std::chrono::seconds(120)});
  };
  try {
    // A probe comes first: the setup works only if the mounts succeed and touch then fails. Any
    // other result, or an exception while running unshare, gives nullopt.
    if (run("! touch \"$1/probe\" 2>/dev/null").exit_code != 0) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return run(script);
}

// The index is built while the folder is writable, then queried read-only. The answer comes from
// the existing index, with a warning on standard error.
TEST(CliReadOnly, AWholeIndexOnAReadOnlyFileSystemAnswersAndSaysItWasNotRefreshed) {
  TempDir dir;
  plovet::testing::make_ostrel_fixture(dir.path());
  ASSERT_EQ(run_ostrel(dir.path(), {"index"}).exit_code, 0);
  auto r = on_read_only(dir.path(), "cd \"$1\" && exec \"" + std::string(TALMEQ_OSTREL_BINARY) +
                                        "\" query search-symbols --query %Service");
  // Skips rather than fails where unprivileged namespaces are refused.
  if (!r) GTEST_SKIP() << "no mount namespace can be made here";
  ASSERT_EQ(r->exit_code, 0) << r->err;
  Value answer = plovet::base::pyjson::loads(r->out);
  EXPECT_GE(answer["total_count"].get<int>(), 1) << r->out;
  EXPECT_NE(r->err.find("the index could not be refreshed"), std::string::npos) << r->err;
}

TEST(CliLongPath, ARepositoryPathTooLongForTheIndexSaysSo) {
  TempDir dir;
  fs::path repo = dir.path() / std::string(200, 'a') / std::string(200, 'b');
  // The last segment pads the path so that, with the separator /= adds, it is 500 bytes. For a
  // 6-byte dir path, 6+1+200+1+200 = 408, so 91 'c's follow a "/" for 500.
  repo /= std::string(499 - repo.string().size(), 'c');
  plovet::testing::make_ostrel_fixture(repo);
  // Both indexing and querying refuse with exit 1 and print nothing on standard output.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"index"}, std::vector<std::string>{"query", "list-files"}}) {
    auto r = run_ostrel(repo, args);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("path is too long for its index"), std::string::npos) << r.err;
    // 524 is the index file's path: the 500-byte repository path plus "/.talmeq-ostrel/index.db",
    // 24 bytes.
    EXPECT_NE(r.err.find(" 524 bytes"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace talmeq_ostrel::cli
