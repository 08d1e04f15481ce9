#include "plovet/core/utils.hpp"

#include <cstdio>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "plovet/base/errors.hpp"
#include "support/test_support.hpp"

namespace plovet::core::utils {
namespace {

using plovet::base::FileNotFoundError;
using plovet::base::NotADirectoryError;
using plovet::base::PermissionError;
using plovet::base::UnicodeDecodeError;
using plovet::testing::CwdGuard;
using plovet::testing::EnvGuard;
using plovet::testing::init_repo;
using plovet::testing::read_file;
using plovet::testing::TempDir;
using plovet::testing::write_file;

// The walks below end above the temporary folder; a marker there would change every answer.
bool markers_above(const fs::path& dir) {
  for (fs::path p = dir.parent_path(); p != p.parent_path(); p = p.parent_path()) {
    if (fs::exists(p / ".git") || fs::exists(p / "memory")) return true;
  }
  return false;
}

// A tree of projects:
//   proj/.git/            proj/a/b/c/          proj/sub/memory/      proj/sub/deep/
//   worktree/.git (file)  memfile/memory (file)  bare/x/y/  bare/into_proj -> proj/a/b
//   dangle/memory -> (missing)                 dangle/inner/
class RepoRootTree : public ::testing::Test {
 protected:
  void SetUp() override {
    if (markers_above(tmp.path())) GTEST_SKIP() << "a folder above the temporary folder holds a marker";
    fs::create_directories(tmp / "proj/.git");
    fs::create_directories(tmp / "proj/a/b/c");
    fs::create_directories(tmp / "proj/sub/memory");
    fs::create_directories(tmp / "proj/sub/deep");
    write_file(tmp / "worktree/.git", "gitdir: /elsewhere/.git/worktrees/w\n");
    fs::create_directories(tmp / "worktree/src");
    write_file(tmp / "memfile/memory", "");
    fs::create_directories(tmp / "bare/x/y");
    fs::create_directory_symlink(tmp / "proj/a/b", tmp / "bare/into_proj");
    fs::create_directories(tmp / "dangle/inner");
    fs::create_symlink(tmp / "dangle/nothing", tmp / "dangle/memory");
  }
  TempDir tmp;
};

TEST_F(RepoRootTree, NearestMarkerOrResolvedStart) {
  struct Case {
    std::string start;
    std::string expected;
  };
  const Case cases[] = {
      {"proj/a/b/c", "proj"},
      {"proj", "proj"},
      {"proj/sub/deep", "proj/sub"},  // a nearer memory folder wins over a higher .git
      {"proj/sub", "proj/sub"},
      {"worktree/src", "worktree"},    // a .git file counts
      {"memfile", "memfile"},          // so does a memory file
      {"bare/x/y", "bare/x/y"},        // nothing found: the start itself, not "/"
      {"dangle/inner", "dangle/inner"},  // a dangling link is no marker
      {"proj/a/missing/deeper", "proj"},
      {"bare/missing", "bare/missing"},
      {"bare/into_proj", "proj"},      // the link's target is walked, not the link's folder
      {"bare/into_proj/..", "proj"},
      {"bare/x/../../proj/a", "proj"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(get_repo_root(tmp / c.start), tmp / c.expected) << c.start;
    EXPECT_EQ(find_repo_root(tmp / c.start), tmp / c.expected) << c.start;
  }
}

TEST_F(RepoRootTree, RelativeAndDefaultStartsUseTheWorkingDirectory) {
  CwdGuard cwd(tmp / "proj/a");
  EXPECT_EQ(get_repo_root(), tmp / "proj");
  EXPECT_EQ(find_repo_root(), tmp / "proj");
  EXPECT_EQ(get_repo_root(fs::path("b/c")), tmp / "proj");
  EXPECT_EQ(get_repo_root(fs::path("")), tmp / "proj");
  EXPECT_EQ(get_repo_root(fs::path("../sub/deep")), tmp / "proj/sub");
  {
    CwdGuard bare(tmp / "bare/x");
    EXPECT_EQ(get_repo_root(), tmp / "bare/x");
  }
}

TEST_F(RepoRootTree, FileSystemRootIsNeverTested) {
  EXPECT_EQ(get_repo_root(fs::path("/")), fs::path("/"));
  // Right below the root: whatever the root holds, the start comes back.
  EXPECT_EQ(get_repo_root(fs::path("/no-such-folder-4711")), fs::path("/no-such-folder-4711"));
}

TEST_F(RepoRootTree, RootOrParent) {
  CwdGuard cwd(tmp / "bare/x");
  struct Case {
    std::string path;
    fs::path expected;
  };
  const Case cases[] = {
      {"wiki", tmp / "bare/x"},
      {"wiki/", tmp / "bare/x"},
      {".", tmp / "bare/x"},
      {"docs/wiki", tmp / "bare/x/docs"},
      {"y/../wiki", tmp / "bare/x"},
      {(tmp / "proj/a/wiki").string(), tmp / "proj"},
      {(tmp / "proj/sub/deep").string(), tmp / "proj/sub"},
      {(tmp / "bare/into_proj/wiki").string(), tmp / "proj"},
  };
  for (const auto& c : cases) EXPECT_EQ(get_repo_root_or_parent(c.path), c.expected) << c.path;
}

TEST_F(RepoRootTree, GitRepoNeedsDotGitAtTheRoot) {
  struct Case {
    std::string start;
    bool expected;
  };
  const Case cases[] = {
      {"proj/a/b", true},
      {"worktree/src", true},
      {"proj/sub/deep", false},  // root found through memory alone
      {"memfile", false},
      {"bare/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_git_repo(tmp / c.start), c.expected) << c.start;
  CwdGuard cwd(tmp / "proj/a/b/c");
  EXPECT_TRUE(is_git_repo());
}

TEST(RepoRootGit, HasGitAsksGitInTheWorkingDirectory) {
  TempDir tmp;
  if (markers_above(tmp.path())) GTEST_SKIP() << "a folder above the temporary folder holds a marker";
  init_repo(tmp / "repo");
  fs::create_directories(tmp / "repo/src/deep");
  fs::create_directories(tmp / "outside");
  {
    CwdGuard cwd(tmp / "repo/src/deep");
    EXPECT_TRUE(has_git());
  }
  {
    CwdGuard cwd(tmp / "outside");
    EnvGuard ceiling("GIT_CEILING_DIRECTORIES", tmp.path().string());
    EXPECT_FALSE(has_git());
  }
}

TEST(RepoRootGit, HasGitWithoutOrWithAnOddGit) {
  TempDir tmp;
  fs::create_directories(tmp / "empty");
  write_file(tmp / "chatty/git", "#!/bin/sh\necho false\necho noise >&2\nexit 0\n");
  fs::permissions(tmp / "chatty/git", fs::perms::owner_all);
  write_file(tmp / "broken/git", "#!/bin/sh\nexit 0\n");
  fs::permissions(tmp / "broken/git", fs::perms::owner_read);
  CwdGuard cwd(tmp.path());
  {
    EnvGuard path("PATH", (tmp / "empty").string());
    EXPECT_FALSE(has_git());
  }
  {
    EnvGuard path("PATH", (tmp / "chatty").string());
    EXPECT_TRUE(has_git());  // only the exit status counts
  }
  {
    EnvGuard path("PATH", (tmp / "broken").string());
    EXPECT_THROW(has_git(), PermissionError);  // found but not runnable: not "no git"
  }
}

TEST(RunCommand, ResultDependsOnCheckCaptureAndExitStatus) {
  struct Case {
    std::string script;
    bool capture, check;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"printf '  hi\\r\\n  there \\r\\n\\n'", true, true, "hi\n  there"},
      {"printf 'a\\rb\\r\\rc'", true, true, "a\nb\n\nc"},
      {"printf '\\343\\200\\200x y\\302\\240\\n'", true, true, "x y"},      // U+3000, U+00A0
      {"printf '\\342\\200\\213x'", true, true, "\xE2\x80\x8Bx"},          // U+200B is kept
      {"echo out; exit 1", true, true, std::nullopt},
      {"echo out; echo err >&2; exit 1", true, false, "out"},
      {"exit 0", true, true, ""},
      {"exit 5", true, false, ""},
      {"echo err >&2", true, false, ""},
      {"echo out; kill -TERM $$", true, true, std::nullopt},
      {"echo out; kill -TERM $$", true, false, "out"},
      {"exit 0", false, true, std::nullopt},
      {"exit 1", false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_command({"sh", "-c", c.script}, std::nullopt, c.capture, c.check), c.expected)
        << c.script << " capture=" << c.capture << " check=" << c.check;
  }
}

TEST(RunCommand, DrainsLargeOutputOnBothStreams) {
  auto out = run_command({"sh", "-c", "head -c 100000 /dev/zero | tr '\\0' e >&2; head -c 100000 /dev/zero | tr '\\0' o"});
  EXPECT_EQ(out, std::string(100000, 'o'));
}

TEST(RunCommand, WithoutCaptureTheOutputGoesToTheConsole) {
  TempDir tmp;
  std::fflush(stdout);
  int saved = ::dup(1);
  int file = ::open((tmp / "console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, 1);
  auto result = run_command({"sh", "-c", "echo visible"}, std::nullopt, false, false);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(file);
  EXPECT_EQ(result, std::nullopt);
  EXPECT_EQ(read_file(tmp / "console"), "visible\n");
}

TEST(RunCommand, RunsInTheGivenFolder) {
  TempDir tmp;
  fs::create_directory(tmp / "work");
  EXPECT_EQ(run_command({"pwd"}, tmp / "work"), (tmp / "work").string());
}

TEST(RunCommand, FailuresToStartPassToTheCaller) {
  TempDir tmp;
  write_file(tmp / "file", "");
  try {
    run_command({"no-such-program-4711"});
    FAIL() << "a missing program must throw";
  } catch (const FileNotFoundError& e) {
    EXPECT_EQ(e.filename, "no-such-program-4711");
  }
  try {
    run_command({"true"}, tmp / "missing", true, false);
    FAIL() << "a missing folder must throw";
  } catch (const FileNotFoundError& e) {
    EXPECT_EQ(e.filename, (tmp / "missing").string());
  }
  EXPECT_THROW(run_command({"true"}, tmp / "file"), NotADirectoryError);
}

TEST(RunCommand, UndecodableOutputFailsWhateverTheStatus) {
  const char* scripts[] = {
      "printf 'ok\\377'",
      "printf 'ok\\377'; exit 1",
      "echo fine; printf '\\300\\257' >&2",
  };
  for (const char* script : scripts) {
    EXPECT_THROW(run_command({"sh", "-c", script}), UnicodeDecodeError) << script;
  }
}

}  // namespace
}  // namespace plovet::core::utils
