// The record of the tree that lets a refresh skip git's listing: once a tree is recorded (with
// every time stamp an hour old, so nothing counts as changed while git listed), each kind of
// change must still reach the next refresh, through the entry of the record that sees it.
#include "talmeq_ostrel/store/tree_snapshot.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::tree_snapshot {
namespace {

using plovet::testing::EnvGuard;
using plovet::testing::git;
using plovet::testing::init_repo;
using plovet::testing::TempDir;
using plovet::testing::write_file;

// Sets the modification time of everything below `dir` (and of `dir`) an hour back.
void backdate(const fs::path& dir) {
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 3600;
  times[1] = times[0];
  std::vector<fs::path> paths{dir};
  for (const auto& entry : fs::recursive_directory_iterator(dir)) paths.push_back(entry.path());
  // Children first: setting a file's time does not touch its folder's, but be safe.
  for (auto it = paths.rbegin(); it != paths.rend(); ++it)
    ::utimensat(AT_FDCWD, it->c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Waits until the file system's clock has passed the change times of everything below `dir` (which
// backdate set now), so that a listing begun from now on begins after them.
void wait_for_clock_past(const fs::path& dir, const fs::path& probe) {
  std::int64_t latest = 0;
  auto change_time = [](const fs::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  };
  latest = change_time(dir);
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    latest = std::max(latest, change_time(entry.path()));
  write_file(probe, "");
  while (change_time(probe) <= latest) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::utimensat(AT_FDCWD, probe.c_str(), nullptr, 0);
  }
}

// Writes `text` into `file` (of the same size as before) and puts its time stamps back, as
// `touch -r` after an edit does; `as_copy` puts a new file in its place instead, as `cp -p` does.
void rewrite_keeping_time(const fs::path& file, const std::string& text, bool as_copy) {
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  fs::path target = as_copy ? fs::path(file.string() + ".copy") : file;
  write_file(target, text);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, target.c_str(), times, 0);
  if (as_copy) fs::rename(target, file);
}

class TreeRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_.path());
    init_repo(dir_.path());
    write_file(dir_ / ".gitignore", "*.log\nbuild/\n");
    write_file(dir_ / "src/a.py", "def a():\n    pass\n");
    write_file(dir_ / "src/gone.py", "def gone():\n    pass\n");
    write_file(dir_ / "logs/run.log", "started\n");
    write_file(dir_ / "build/out.txt", "built\n");
    write_file(dir_ / "build/kept.txt", "kept\n");
    write_file(dir_ / "notes.txt", "untracked notes\n");
    fs::create_directories(dir_ / "src/empty");
    git(dir_.path(), {"add", ".gitignore", "src"});
    git(dir_.path(), {"add", "-f", "build/kept.txt"});
    git(dir_.path(), {"commit", "-q", "-m", "files"});
  }

  // Records the tree as it stands, every time stamp an hour old; the record must hold.
  void record_now() {
    backdate(dir_.path());
    backdate(home_.path());
    wait_for_clock_past(dir_.path(), clock_ / "probe");
    indexer::refresh_locked(dir_.path());
    std::optional<std::string> version = unchanged_version(dir_.path());
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(*version, indexer::index_version(store::Db::open(dir_.path(), false), dir_.path()));
  }

  TempDir dir_;
  TempDir home_;
  TempDir clock_;
  EnvGuard home_guard_{"HOME", home_.path().string()};
  EnvGuard config_guard_{"XDG_CONFIG_HOME", std::nullopt};
};

TEST_F(TreeRecord, EveryKindOfChangeReachesTheNextRefresh) {
  struct Case {
    const char* change;
    std::function<void(const fs::path&, const fs::path&)> apply;
    std::size_t added, changed, removed;
  };
  const std::vector<Case> cases = {
      {"a file added beside listed ones",
       [](const fs::path& d, const fs::path&) { write_file(d / "src/b.py", "b = 1\n"); }, 1, 0, 0},
      {"a file added in a folder without listed files",
       [](const fs::path& d, const fs::path&) { write_file(d / "src/empty/c.py", "c = 1\n"); }, 1,
       0, 0},
      {"a file added among ignored ones",
       [](const fs::path& d, const fs::path&) { write_file(d / "logs/readme.md", "logs\n"); }, 1, 0,
       0},
      {"a file changed in place, same size",
       [](const fs::path& d, const fs::path&) {
         write_file(d / "src/a.py", "def b():\n    pass\n");
       },
       0, 1, 0},
      {"a file rewritten with its size and modification time kept",
       [](const fs::path& d, const fs::path&) {
         rewrite_keeping_time(d / "src/a.py", "def z():\n    pass\n", false);
       },
       0, 1, 0},
      {"a copy with the same size and time stamps put in its place",
       [](const fs::path& d, const fs::path&) {
         rewrite_keeping_time(d / "src/a.py", "def y():\n    pass\n", true);
       },
       0, 1, 0},
      {"a file rewritten with its time kept, and the record removed",
       [](const fs::path& d, const fs::path&) {
         rewrite_keeping_time(d / "src/a.py", "def x():\n    pass\n", false);
         fs::remove(store::index_dir(d) / "tree");
       },
       0, 1, 0},
      {"a file removed", [](const fs::path& d, const fs::path&) { fs::remove(d / "src/gone.py"); },
       0, 0, 1},
      {"an ignore rule dropped in place",
       [](const fs::path& d, const fs::path&) { write_file(d / ".gitignore", "build/\n"); }, 1, 1,
       0},
      {"a rule added to git's own exclude file",
       [](const fs::path& d, const fs::path&) {
         write_file(d / ".git/info/exclude", "notes.txt\n");
       },
       0, 0, 1},
      {"a rule added to the user's ignore file",
       [](const fs::path&, const fs::path& home) {
         write_file(home / ".config/git/ignore", "*.md\n");
       },
       0, 0, 1},
      {"an ignored file no longer tracked",
       [](const fs::path& d, const fs::path&) {
         git(d, {"rm", "-q", "--cached", "build/kept.txt"});
       },
       0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    record_now();
    c.apply(dir_.path(), home_.path());
    EXPECT_FALSE(unchanged_version(dir_.path()).has_value());
    indexer::Report r = indexer::refresh_locked(dir_.path());
    EXPECT_EQ(r.added, c.added);
    EXPECT_EQ(r.changed, c.changed);
    EXPECT_EQ(r.removed, c.removed);
  }
}

// The daemon's turn reads only the head of the record, git's files: a change to any of them shows,
// however many there are (here more than fill the first piece read), and a change the watch of
// the tree's folders sees (a listed file, a folder) is left to the watch.
TEST_F(TreeRecord, GitsFilesAreLookedAtAsFarAsTheRecordHoldsThem) {
  std::string includes = "[include]\n";
  constexpr int kSettingsFiles = 60;
  for (int i = 0; i < kSettingsFiles; ++i) {
    fs::path file = home_ / ("settings-" + std::to_string(10 + i) + std::string(80, 'x'));
    write_file(file, "[alias]\n  a" + std::to_string(i) + " = status\n");
    includes += "  path = " + file.string() + "\n";
  }
  write_file(home_ / ".gitconfig", includes);
  const fs::path last_settings =
      home_ / ("settings-" + std::to_string(9 + kSettingsFiles) + std::string(80, 'x'));
  struct Case {
    const char* change;
    std::function<void(const fs::path&)> apply;
    bool seen;
  };
  const std::vector<Case> cases = {
      {"nothing", [](const fs::path&) {}, false},
      {"the last settings file recorded",
       [&](const fs::path&) { write_file(last_settings, "[alias]\n  z = log\n"); }, true},
      {"git's index",
       [](const fs::path& d) {
         git(d, {"add", "-f", "logs/run.log"});
       },
       true},
      {"git's own exclude file",
       [](const fs::path& d) { write_file(d / ".git/info/exclude", "notes.txt\n"); }, true},
      {"a listed file", [](const fs::path& d) { write_file(d / "src/a.py", "a = 2\n"); }, false},
      {"a folder", [](const fs::path& d) { write_file(d / "src/b.py", "b = 1\n"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    record_now();
    ASSERT_GT(plovet::testing::read_file(store::index_dir(dir_.path()) / "tree")
                  .find(last_settings.string()),
              4096u);
    c.apply(dir_.path());
    EXPECT_EQ(git_files_changed(dir_.path()), c.seen);
  }
}

TEST_F(TreeRecord, IsNotTrustedWhenChangedWhileListedCutShortOrMadeForAnotherIndex) {
  // What is stamped at or after the listing began may have changed unseen while git listed.
  record_now();
  std::string version = unchanged_version(dir_.path()).value_or("");
  std::int64_t listing_began = touch_lock_file(dir_.path()).value_or(0);
  record(dir_.path(), version, {}, listing_began);
  EXPECT_EQ(unchanged_version(dir_.path()), version);
  record(dir_.path(), version, {}, listing_began - std::int64_t{7200} * 1000000000);
  EXPECT_FALSE(unchanged_version(dir_.path()).has_value());

  record_now();
  fs::path file = store::index_dir(dir_.path()) / "tree";
  std::string text = plovet::testing::read_file(file);
  write_file(file, text.substr(0, text.size() / 2));
  EXPECT_FALSE(unchanged_version(dir_.path()).has_value());
  indexer::Report r = indexer::refresh_locked(dir_.path());
  EXPECT_EQ(r.added + r.changed + r.removed, 0u);

  // A record of an older generation of the index: the tree is as recorded, but the index is not
  // the one it was recorded for.
  record_now();
  std::string older = plovet::testing::read_file(file);
  indexer::refresh_locked(dir_.path(), {.full = true});
  write_file(file, older);
  std::optional<std::string> recorded_for = unchanged_version(dir_.path());
  ASSERT_TRUE(recorded_for.has_value());
  EXPECT_NE(*recorded_for,
            indexer::index_version(store::Db::open(dir_.path(), false), dir_.path()));
}

TEST_F(TreeRecord, IsWrittenWithoutFollowingALinkPlantedAtItsTemporary) {
  // A link where the record's temporary is made (a repository can carry one) must not send the
  // write elsewhere: the temporary is made exclusively, without following links.
  record_now();
  std::string version = unchanged_version(dir_.path()).value_or("");
  fs::path elsewhere = home_ / "elsewhere";
  write_file(elsewhere, "not the tool's\n");
  fs::path temp = store::index_dir(dir_.path()) / ("tree." + std::to_string(::getpid()) + ".tmp");
  fs::create_symlink(elsewhere, temp);
  record(dir_.path(), version, {}, touch_lock_file(dir_.path()));
  EXPECT_EQ(plovet::testing::read_file(elsewhere), "not the tool's\n");
  EXPECT_FALSE(fs::is_symlink(store::index_dir(dir_.path()) / "tree"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
}

TEST_F(TreeRecord, AFullBuildRecordsTheTreeItLookedAtForTheFileItPutInPlace) {
  // The tree is looked at while the new file is written, and recorded once that file is the index.
  record_now();
  backdate(dir_.path());
  wait_for_clock_past(dir_.path(), clock_ / "probe");
  indexer::refresh_locked(dir_.path(), {.full = true});
  std::optional<std::string> version = unchanged_version(dir_.path());
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(*version, indexer::index_version(store::Db::open(dir_.path(), false), dir_.path()));
  indexer::Report r = indexer::refresh_locked(dir_.path());
  EXPECT_EQ(r.added + r.changed + r.removed, 0u);

  // Taken in two steps, the record is the one record() writes.
  fs::path file = store::index_dir(dir_.path()) / "tree";
  std::string whole = plovet::testing::read_file(file);
  std::int64_t listing_began = touch_lock_file(dir_.path()).value_or(0);
  std::map<std::string, FileStat> files{{"src/a.py", FileStat{1, 2, 3, 4}}};
  record(dir_.path(), *version, files, listing_began);
  std::string once = plovet::testing::read_file(file);
  write(dir_.path(), *version, entries(dir_.path(), files, listing_began));
  EXPECT_EQ(plovet::testing::read_file(file), once);
  write(dir_.path(), *version, std::nullopt);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_NE(whole, once);
}

}  // namespace
}  // namespace talmeq_ostrel::tree_snapshot
