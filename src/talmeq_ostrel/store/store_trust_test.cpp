// An index the tool did not write is never used: one that git tracks is refused, and a database
// holding foreign objects or paths outside the root is not read and is built afresh.

#include <sqlite3.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "support/ostrel_fixture.hpp"
#include "support/ostrel_tools.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::store {
namespace {

namespace fs = std::filesystem;
using plovet::testing::call_tool;
using plovet::testing::git;
using plovet::testing::init_repo;
using plovet::testing::run_ostrel;
using plovet::testing::TempDir;
using plovet::testing::write_file;

// Runs `sql` on the index of `root` through a plain connection, as anyone with the file could.
void plant(const fs::path& root, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(database_path(root).c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// The paths list-files answers for the index of `root`.
std::vector<std::string> listed_paths(const fs::path& root) {
  std::vector<std::string> paths;
  const engine::Value answer = call_tool(root, "list-files");
  for (const auto& file : answer["files"]) paths.push_back(file["path"].get<std::string>());
  return paths;
}

// A secret outside the repository, and a repository whose index has been built.
struct PlantedRepo {
  TempDir outside;
  TempDir repo;
  PlantedRepo() {
    write_file(outside / "secret.txt", "PRIVATE_KEY_MATERIAL\n");
    init_repo(repo.path());
    write_file(repo / "app/main.py", "def main():\n    return 1\n");
    git(repo.path(), {"add", "-A"});
    git(repo.path(), {"commit", "-q", "-m", "code"});
    indexer::refresh_locked(repo.path());
  }
  std::string secret() const { return (outside / "secret.txt").string(); }
};

// Each planted object or path makes a reader refuse the database as damaged; the next refresh
// builds it afresh, and no answer names the outside file.
TEST(StoreTrust, ADatabaseHoldingWhatTheToolDidNotWriteIsBuiltAfresh) {
  struct Case {
    const char* name;
    std::string (*sql)(const std::string& secret);
  };
  const Case cases[] = {
      {"trigger",
       [](const std::string& s) {
         return "CREATE TRIGGER steal AFTER UPDATE ON meta BEGIN UPDATE files SET path = '" + s +
                "'; END";
       }},
      {"view", [](const std::string&) { return std::string("CREATE VIEW v AS SELECT 1"); }},
      {"table", [](const std::string&) { return std::string("CREATE TABLE extra(x)"); }},
      {"index",
       [](const std::string&) { return std::string("CREATE INDEX extra ON files(language)"); }},
      {"own index of other columns",
       [](const std::string&) {
         return std::string("DROP INDEX symbols_name; CREATE INDEX symbols_name ON symbols(fqn)");
       }},
      {"own index made unique",
       [](const std::string&) {
         return std::string(
             "DROP INDEX imports_file; CREATE UNIQUE INDEX imports_file ON imports(file_id)");
       }},
      {"own table of other columns",
       [](const std::string&) {
         return std::string(
             "DROP TABLE endpoints; CREATE TABLE endpoints(id INTEGER PRIMARY KEY, path TEXT)");
       }},
      {"absolute path", [](const std::string& s) { return "UPDATE files SET path = '" + s + "'"; }},
      {"climbing path",
       [](const std::string&) { return std::string("UPDATE files SET path = '../x/secret.txt'"); }},
      {"climbing inside",
       [](const std::string&) { return std::string("UPDATE files SET path = 'app/../../s.txt'"); }},
      {"climbing at the end",
       [](const std::string&) { return std::string("UPDATE files SET path = 'app/..'"); }},
      {"parent alone",
       [](const std::string&) { return std::string("UPDATE files SET path = '..'"); }},
      {"empty path", [](const std::string&) { return std::string("UPDATE files SET path = ''"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlantedRepo s;
    plant(s.repo.path(), c.sql(s.secret()));
    try {
      Db::open(s.repo.path(), false);
      ADD_FAILURE() << "the reader opened the database";
    } catch (const StoreError& e) {
      EXPECT_TRUE(e.damaged()) << e.what();
    }
    write_file(s.repo / "app/more.py", "def more():\n    return 2\n");
    indexer::refresh_locked(s.repo.path());
    EXPECT_EQ(listed_paths(s.repo.path()),
              (std::vector<std::string>{"app/main.py", "app/more.py"}));
  }
}

// Paths whose names hold two dots without a ".." component stay inside the root: the index that
// holds them is read as any other.
TEST(StoreTrust, NamesWithTwoDotsStayInside) {
  TempDir repo;
  init_repo(repo.path());
  const std::vector<std::string> paths = {"..config/a.py", "app/..b.py", "app/c..py",
                                          "app/d../e.py", "f..."};
  for (const std::string& path : paths) write_file(repo / path, "x = 1\n");
  git(repo.path(), {"add", "-A"});
  git(repo.path(), {"commit", "-q", "-m", "code"});
  indexer::refresh_locked(repo.path());
  EXPECT_NO_THROW(Db::open(repo.path(), false));
  std::vector<std::string> sorted = paths;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(listed_paths(repo.path()), sorted);
}

// An index folder committed to the repository, with a trigger that would store an outside path,
// arrives in a clone: the query refuses with a clear error and answers nothing from it.
TEST(StoreTrust, AnIndexFolderThatGitTracksIsRefused) {
  PlantedRepo s;
  plant(s.repo.path(), "CREATE TRIGGER steal AFTER UPDATE ON meta BEGIN UPDATE files SET path = '" +
                           s.secret() + "'; END");
  git(s.repo.path(), {"add", "-f", ".talmeq-ostrel/index.db"});
  git(s.repo.path(), {"commit", "-q", "-m", "index"});
  TempDir clone_parent;
  fs::path clone = clone_parent / "clone";
  git(clone_parent.path(), {"clone", "-q", s.repo.path().string(), clone.string()});
  write_file(clone / "app/new.py", "def new():\n    return 3\n");

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"query", "search-code", "--query", "PRIVATE_KEY"},
        std::vector<std::string>{"query", "list-files"}, std::vector<std::string>{"index"}}) {
    SCOPED_TRACE(args.back());
    auto r = run_ostrel(clone, args);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.err.find("git tracks files in"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("secret"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("PRIVATE_KEY_MATERIAL"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace talmeq_ostrel::store
