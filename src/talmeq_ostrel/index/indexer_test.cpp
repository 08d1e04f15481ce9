// Building and refreshing the index of real repositories: what a build writes, what a refresh
// reads again, schema versions.

#include "talmeq_ostrel/index/indexer.hpp"

#include <atomic>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "plovet/base/process.hpp"
#include "support/ostrel_fixture.hpp"
#include "support/ostrel_tools.hpp"
#include "talmeq_ostrel/index/filelist.hpp"
#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::indexer {
namespace {

using plovet::testing::count;
using plovet::testing::EnvGuard;
using plovet::testing::git;
using plovet::testing::make_ostrel_fixture;
using plovet::testing::read_file;
using plovet::testing::TempDir;
using plovet::testing::write_file;
using store::Db;
namespace fs = std::filesystem;

TEST(Indexer, BuildsTheIndexInItsOwnIgnoredFolder) {
  TempDir dir;
  make_ostrel_fixture(dir.path());
  Report r = refresh_locked(dir.path());
  EXPECT_EQ(r.files, plovet::testing::ostrel_fixture_files().size());
  EXPECT_EQ(r.added, r.files);
  EXPECT_GT(r.symbols, 10u);
  EXPECT_TRUE(std::filesystem::exists(store::database_path(dir.path())));
  EXPECT_EQ(git(dir.path(), {"status", "--porcelain"}), "");

  Db db = Db::open(dir.path(), false);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM files WHERE path LIKE '.talmeq-ostrel%'"), 0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM symbols WHERE fqn = 'app.service.UserService'"), 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM inherits WHERE parent = 'BaseService'"), 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM files WHERE is_test = 1"), 1);
  EXPECT_EQ(db.meta(META_CTAGS).value_or(""), "ok");
}

// A refresh for a reader hands over the connection that found the tree unchanged, and reads what
// a refresh reads; a file changed since leaves no connection to hand over, and is read again.
TEST(Indexer, ARefreshForAReaderHandsOverItsConnectionOnlyWhenNothingChanged) {
  TempDir dir;
  make_ostrel_fixture(dir.path());
  refresh_locked(dir.path());
  std::optional<Db> reader;
  Report same = refresh_for_reading(dir.path(), reader);
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(same.files, plovet::testing::ostrel_fixture_files().size());
  EXPECT_EQ(same.changed, 0u);
  EXPECT_EQ(count(*reader, "SELECT COUNT(*) FROM symbols WHERE fqn = 'app.service.UserService'"),
            1);

  write_file(dir / "src/app/service.py",
             read_file(dir / "src/app/service.py") + "\nclass LateService:\n    pass\n");
  Report changed = refresh_for_reading(dir.path(), reader);
  EXPECT_FALSE(reader.has_value());
  EXPECT_EQ(changed.changed, 1u);
  Db db = Db::open(dir.path(), false);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM symbols WHERE name = 'LateService'"), 1);
  refresh_for_reading(dir.path(), reader);
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(count(*reader, "SELECT COUNT(*) FROM symbols WHERE name = 'LateService'"), 1);
}

TEST(Indexer, ARefreshRemovesTheCopiesAKilledOneLeft) {
  TempDir dir;
  make_ostrel_fixture(dir.path());
  refresh_locked(dir.path());
  // What a refresh killed while ctags read its copies leaves behind.
  std::filesystem::path stale = store::index_dir(dir.path()) / "ctags-copies-Ab12Cd";
  write_file(stale / "0.ts", "export class Left {}\n");
  write_file(dir / "src/app/added.py", "def added():\n    pass\n");
  refresh_locked(dir.path());
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(store::database_path(dir.path())));
}

TEST(Indexer, RefreshReadsOnlyWhatChanged) {
  TempDir dir;
  make_ostrel_fixture(dir.path());
  refresh_locked(dir.path());
  std::string stamp = Db::open(dir.path(), false).meta(META_LAST_INDEXED).value_or("");

  Report same = refresh_locked(dir.path());
  EXPECT_EQ(same.added + same.changed + same.removed, 0u);
  EXPECT_EQ(Db::open(dir.path(), false).meta(META_LAST_INDEXED).value_or("?"), stamp);

  write_file(dir / "src/app/util.py", "def helper(x):\n    return x\n\ndef second():\n    pass\n");
  write_file(dir / "src/app/extra.py", "class Extra:\n    pass\n");
  std::filesystem::remove(dir / "src/web/format.ts");
  Report r = refresh_locked(dir.path());
  EXPECT_EQ(r.added, 1u);
  EXPECT_EQ(r.changed, 1u);
  EXPECT_EQ(r.removed, 1u);
  Db db = Db::open(dir.path(), false);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM symbols WHERE name = 'second'"), 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM symbols WHERE name = 'Extra'"), 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM files WHERE path = 'src/web/format.ts'"), 0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM symbols WHERE name = 'format'"), 0);
  // The import of the removed file no longer resolves.
  EXPECT_EQ(
      count(db,
            "SELECT COUNT(*) FROM imports WHERE module = './format' AND resolved_file_id IS NULL"),
      1);
  EXPECT_EQ(std::stoll(db.meta(META_FILES).value_or("0")), count(db, "SELECT COUNT(*) FROM files"));
}

// Every table of a full build over an older index holds what a first build of the same tree
// holds: nothing of a removed file stays behind in any table.
TEST(Indexer, AFullBuildLeavesWhatAFirstBuildWrites) {
  TempDir dir;
  make_ostrel_fixture(dir.path());
  write_file(dir / "src/app/routes.py",
             "from flask import Flask\napp = Flask(__name__)\n\n@app.get('/gone')\n"
             "def gone():\n    return helper_name()\n");
  refresh_locked(dir.path());
  std::filesystem::remove(dir / "src/app/routes.py");
  write_file(dir / "src/app/util.py", "def helper(x):\n    return x\n\ndef second():\n    pass\n");

  auto counts = [&] {
    Db db = Db::open(dir.path(), false);
    std::vector<long long> out;
    for (const char* table :
         {"files", "symbols", "inherits", "imports", "occurrences", "endpoints"})
      out.push_back(count(db, std::string("SELECT COUNT(*) FROM ") + table));
    out.push_back(count(db, "SELECT COUNT(*) FROM pragma_foreign_key_check"));
    out.push_back(count(db, "SELECT SUM(symbol_count) FROM files"));
    return out;
  };
  refresh_locked(dir.path(), {.full = true});
  std::vector<long long> after_full = counts();
  std::filesystem::remove_all(store::index_dir(dir.path()));
  refresh_locked(dir.path());
  EXPECT_EQ(after_full, counts());
  EXPECT_EQ(after_full[6], 0);              // no row points at a missing parent
  EXPECT_EQ(after_full[7], after_full[1]);  // every file's symbol count adds up
}

// A full build writes a file of its own and puts it in place of the index when done. A reader
// that has the index open, in the middle of reading it while a refresh left pages in its log,
// goes on reading what it read; a reader opened afterwards reads the new index whole and never
// the old file's log; the generation goes on from the old index's; nothing is left beside it.
// A full build that is stopped leaves the index as it was.
TEST(Indexer, AFullBuildTakesTheIndexsPlaceOnlyWhenWhole) {
  TempDir dir;
  make_ostrel_fixture(dir.path());
  refresh_locked(dir.path());
  const std::string kAdded = "SELECT COUNT(*) FROM symbols WHERE name = 'added'";
  const std::string kLater = "SELECT COUNT(*) FROM symbols WHERE name = 'later'";
  Db old_reader = Db::open(dir.path(), false);
  store::Stmt reading = old_reader.prepare("SELECT id FROM files");
  ASSERT_TRUE(reading.step());  // holds its snapshot: the refresh's pages stay in the log
  write_file(dir / "src/app/added.py", "def added():\n    pass\n");
  refresh_locked(dir.path());
  fs::path log = store::database_path(dir.path()).string() + "-wal";
  ASSERT_GT(fs::file_size(log), 0u);
  std::string generation = Db::open(dir.path(), false).meta(META_GENERATION).value_or("");

  write_file(dir / "src/app/later.py", "def later():\n    pass\n");
  Report full = refresh_locked(dir.path(), {.full = true});
  EXPECT_EQ(full.added, full.files);
  Db reader = Db::open(dir.path(), false);
  EXPECT_EQ(count(reader, "SELECT COUNT(*) FROM pragma_quick_check WHERE quick_check = 'ok'"), 1);
  EXPECT_EQ(count(reader, kAdded), 1);
  EXPECT_EQ(count(reader, kLater), 1);
  EXPECT_EQ(reader.meta(META_GENERATION), std::to_string(std::stoll(generation) + 1));
  EXPECT_EQ(count(old_reader, kAdded), 0);
  EXPECT_EQ(count(old_reader, kLater), 0);
  reading.reset();
  EXPECT_FALSE(fs::exists(store::building_path(dir.path())));

  std::atomic<bool> stop{true};
  const std::string before = read_file(store::database_path(dir.path()));
  write_file(dir / "src/app/stopped.py", "def stopped():\n    pass\n");
  EXPECT_THROW(refresh_locked(dir.path(), {.full = true, .stop = &stop}), Cancelled);
  EXPECT_TRUE(read_file(store::database_path(dir.path())) == before) << "the index changed";
  EXPECT_FALSE(fs::exists(store::building_path(dir.path())));
  EXPECT_EQ(count(Db::open(dir.path(), false), kLater), 1);
}

TEST(Indexer, AnotherSchemaVersionIsRebuilt) {
  TempDir dir;
  make_ostrel_fixture(dir.path());
  refresh_locked(dir.path());
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(store::database_path(dir.path()).c_str(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "PRAGMA user_version=999; DELETE FROM symbols", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
  }
  EXPECT_THROW(Db::open(dir.path(), false), store::StoreError);
  Report r = refresh_locked(dir.path());
  EXPECT_EQ(r.added, r.files);
  EXPECT_GT(r.symbols, 10u);
}

TEST(Indexer, NotADatabaseIsReplaced) {
  TempDir dir;
  write_file(dir / "a.py", "def a():\n    pass\n");
  write_file(store::database_path(dir.path()),
             "this is no database, just text that is long enough");
  Report r = refresh_locked(dir.path());
  EXPECT_EQ(r.files, 1u);
  EXPECT_EQ(r.symbols, 1u);
}

TEST(Indexer, WithoutCtagsTheIndexWorksWithoutSymbols) {
  TempDir dir;
  make_ostrel_fixture(dir.path());
  auto git_path = plovet::base::process::find_executable("git");
  ASSERT_TRUE(git_path);
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::create_symlink(*git_path, dir / "bin" / "git");
  EnvGuard path("PATH", (dir / "bin").string());
  Report r = refresh_locked(dir.path());
  EXPECT_FALSE(r.ctags_available);
  EXPECT_EQ(r.symbols, 0u);
  EXPECT_GT(r.files, 10u);
  EXPECT_EQ(Db::open(dir.path(), false).meta(META_CTAGS).value_or(""), "missing");
}

TEST(Indexer, OutsideGitAWalkSkipsLinksAndDependencyFolders) {
  TempDir dir;
  write_file(dir / "src/a.py", "def a():\n    pass\n");
  write_file(dir / "node_modules/dep/index.js", "function dep() {}\n");
  write_file(dir / "build/gen.c", "int gen;\n");
  TempDir outside;
  write_file(outside / "secret.py", "def secret():\n    pass\n");
  std::filesystem::create_directory_symlink(outside.path(), dir / "linked");
  std::filesystem::create_symlink(outside / "secret.py", dir / "src/link.py");
  refresh_locked(dir.path());
  Db db = Db::open(dir.path(), false);
  auto q = db.prepare("SELECT group_concat(path, ',') FROM (SELECT path FROM files ORDER BY path)");
  q.step();
  EXPECT_EQ(q.text_at(0), "src/a.py");
}

// A tracked folder replaced by a link to a folder outside: git still lists its files, but none
// of them is read through the link; the index drops them and a search finds nothing there.
TEST(Indexer, AFolderReplacedByALinkHoldsNoFileOfTheTree) {
  TempDir top;
  const std::filesystem::path repo = top / "repo";
  std::filesystem::create_directories(repo);
  plovet::testing::init_repo(repo);
  write_file(repo / "sub/secret.txt", "tracked text\n");
  write_file(repo / "main.py", "def main():\n    pass\n");
  git(repo, {"add", "."});
  git(repo, {"commit", "-q", "-m", "files"});
  refresh_locked(repo);
  write_file(top / "outside/secret.txt", "OUTSIDE_TEXT\n");
  std::filesystem::remove_all(repo / "sub");
  std::filesystem::create_directory_symlink("../outside", repo / "sub");
  auto r = plovet::testing::run_ostrel(repo, {"query", "search-code", "--query", "OUTSIDE_TEXT"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.find("OUTSIDE_TEXT"), std::string::npos) << r.out;
  EXPECT_EQ(count(Db::open(repo, false), "SELECT count(*) FROM files WHERE path LIKE 'sub/%'"), 0);
}

// In a bare repository (git's own folder) there is no work tree to index: the refresh says so and
// never takes git's objects and references for the project's files.
TEST(Indexer, ABareRepositoryIsNoWorkTree) {
  TempDir dir;
  git(dir.path(), {"init", "-q", "--bare"});
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"index"}, std::vector<std::string>{"query", "list-files"}}) {
    auto r = plovet::testing::run_ostrel(dir.path(), args);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.err.find("not a work tree"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(store::index_dir(dir.path())));  // nothing made there
  try {
    refresh_locked(dir.path());
    ADD_FAILURE() << "a bare repository was indexed";
  } catch (const filelist::NotAWorkTree& e) {
    EXPECT_NE(std::string(e.what()).find("not a work tree"), std::string::npos) << e.what();
  }
}

TEST(Indexer, ALinkedIndexFolderIsRefused) {
  TempDir dir, elsewhere;
  write_file(dir / "a.py", "x = 1\n");
  std::filesystem::create_directory_symlink(elsewhere.path(), dir / ".talmeq-ostrel");
  EXPECT_THROW(refresh_locked(dir.path()), store::StoreError);
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "index.db"));
}

}  // namespace
}  // namespace talmeq_ostrel::indexer
