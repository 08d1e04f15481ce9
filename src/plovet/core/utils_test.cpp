/*
 * Tests for the helpers declared in utils.hpp, written with GoogleTest. The repository-root walks
 * are checked against a fixture tree of marker folders, marker files and links built in a
 * temporary folder. run_command and has_git are driven by `sh` scripts and by small scripts named
 * git placed on a narrowed PATH. The file helpers are checked for content, names, permission bits
 * and what remains in the folder afterwards. Several tests fork writer processes and kill them, or
 * run them side by side, to show that a reader only finds whole files. CwdGuard and EnvGuard are
 * scoped in blocks so that each change applies to the calls inside.
 */
#include "plovet/core/utils.hpp"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <set>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/pyjson.hpp"
#include "support/test_support.hpp"

namespace plovet::core::utils {
namespace {

using plovet::base::FileExistsError;
using plovet::base::FileNotFoundError;
using plovet::base::IsADirectoryError;
using plovet::base::LookupError;
using plovet::base::NotADirectoryError;
using plovet::base::OSError;
using plovet::base::PermissionError;
using plovet::base::UnicodeDecodeError;
using plovet::base::UnicodeEncodeError;
using plovet::base::ValueError;
using plovet::testing::CwdGuard;
using plovet::testing::entry_names;
using plovet::testing::EnvGuard;
using plovet::testing::init_repo;
using plovet::testing::read_file;
using plovet::testing::TempDir;
using plovet::testing::write_file;

// The walks below end above the temporary folder; a marker there would change every answer.
bool markers_above(const fs::path& dir) {
  // Walks from the parent of `dir` upwards and stops when `p` equals its own parent, which happens
  // only at the file-system root, so the root is not tested, as in get_repo_root. For example,
  // /tmp/x tests /tmp alone.
  for (fs::path p = dir.parent_path(); p != p.parent_path(); p = p.parent_path()) {
    // fs::exists follows links, as the marker test in get_repo_root does, so a dangling link above
    // does not count. The overload without an error code throws for failures other than a missing
    // entry.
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
  // Any marker between the temporary folder and the root would become the answer for every case
  // that finds nothing inside the tree, so the whole fixture is skipped rather than giving false
  // failures.
  void SetUp() override {
    if (markers_above(tmp.path()))
      GTEST_SKIP() << "a folder above the temporary folder holds a marker";
    fs::create_directories(tmp / "proj/.git");
    fs::create_directories(tmp / "proj/a/b/c");
    fs::create_directories(tmp / "proj/sub/memory");
    fs::create_directories(tmp / "proj/sub/deep");
    // Only the existence of `.git` matters to the root walk; the text of this file is never read.
    write_file(tmp / "worktree/.git", "gitdir: /elsewhere/.git/worktrees/w\n");
    fs::create_directories(tmp / "worktree/src");
    write_file(tmp / "memfile/memory", "");
    fs::create_directories(tmp / "bare/x/y");
    // A link from outside any project into proj/a/b: a start through it must resolve to the target
    // first, or the walk would climb through bare and find nothing.
    fs::create_directory_symlink(tmp / "proj/a/b", tmp / "bare/into_proj");
    fs::create_directories(tmp / "dangle/inner");
    // A link named memory whose target is missing; because fs::exists follows it, it does not
    // count as a marker.
    fs::create_symlink(tmp / "dangle/nothing", tmp / "dangle/memory");
  }
  // Built when the fixture is constructed, before SetUp runs, so SetUp can fill it.
  TempDir tmp;
};

TEST_F(RepoRootTree, NearestMarkerOrResolvedStart) {
  struct Case {
    std::string start;
    std::string expected;
  };
  // Each case gives a start and the expected root, both relative to tmp. For "bare/into_proj/..",
  // resolving the link first gives proj/a, whose walk ends at proj; a purely lexical reading would
  // give bare. Missing folders such as "proj/a/missing/deeper" are kept in the resolved start and
  // walked past.
  const Case cases[] = {
      {"proj/a/b/c", "proj"},
      {"proj", "proj"},
      {"proj/sub/deep", "proj/sub"},  // a nearer memory folder wins over a higher .git
      {"proj/sub", "proj/sub"},
      {"worktree/src", "worktree"},      // a .git file counts
      {"memfile", "memfile"},            // so does a memory file
      {"bare/x/y", "bare/x/y"},          // nothing found: the start itself, not "/"
      {"dangle/inner", "dangle/inner"},  // a dangling link is no marker
      {"proj/a/missing/deeper", "proj"},
      {"bare/missing", "bare/missing"},
      {"bare/into_proj", "proj"},  // the link's target is walked, not the link's folder
      {"bare/into_proj/..", "proj"},
      {"bare/x/../../proj/a", "proj"},
  };
  for (const auto& c : cases) {
    // Both names of the operation must give the same answer for every case.
    EXPECT_EQ(get_repo_root(tmp / c.start), tmp / c.expected) << c.start;
    EXPECT_EQ(find_repo_root(tmp / c.start), tmp / c.expected) << c.start;
  }
}

TEST_F(RepoRootTree, RelativeAndDefaultStartsUseTheWorkingDirectory) {
  // From proj/a a relative start is resolved against the working directory: "b/c" becomes
  // proj/a/b/c and walks up to proj. "" stands for proj/a itself. "../sub/deep" becomes
  // proj/sub/deep and stops at proj/sub because its memory folder is nearer.
  CwdGuard cwd(tmp / "proj/a");
  EXPECT_EQ(get_repo_root(), tmp / "proj");
  EXPECT_EQ(find_repo_root(), tmp / "proj");
  EXPECT_EQ(get_repo_root(fs::path("b/c")), tmp / "proj");
  EXPECT_EQ(get_repo_root(fs::path("")), tmp / "proj");
  EXPECT_EQ(get_repo_root(fs::path("../sub/deep")), tmp / "proj/sub");
  {
    // bare/x holds no marker and has none above it inside tmp, so the default start comes back
    // unchanged.
    CwdGuard bare(tmp / "bare/x");
    EXPECT_EQ(get_repo_root(), tmp / "bare/x");
  }
}

TEST_F(RepoRootTree, UnderRepoRootIsRelativeAtTheRootAndAbsoluteBelowIt) {
  struct Case {
    std::string cwd;
    fs::path expected;
  };
  // At the root itself the relative "wiki" is returned as written. Below the root it becomes
  // absolute, and in bare/x, which has no marker, get_repo_root gives the working directory, so
  // the result is relative again.
  const Case cases[] = {
      {"proj", "wiki"},
      {"proj/a/b", tmp / "proj/wiki"},
      {"bare/x", "wiki"},  // no marker: the current folder stands for the root
  };
  for (const auto& c : cases) {
    CwdGuard cwd(tmp / c.cwd);
    EXPECT_EQ(under_repo_root("wiki"), c.expected) << c.cwd;
  }
}

TEST_F(RepoRootTree, FileSystemRootIsNeverTested) {
  // "/" is the root itself, so nothing is tested and the resolved start "/" comes back.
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
  // From bare/x, which has no marker: "wiki", "wiki/" and "." all give the working directory,
  // "docs/wiki" gives bare/x/docs, and "y/.." is resolved. When a marker is found walking up from
  // the path, that root is returned instead: proj/a/wiki gives proj, proj/sub/deep gives proj/sub,
  // and the link into proj gives proj.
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
  // proj/sub/deep finds proj/sub through its memory folder alone. Because that root holds no
  // `.git`, the answer is false even though proj above it has one.
  const Case cases[] = {
      {"proj/a/b", true},       {"worktree/src", true},
      {"proj/sub/deep", false},  // root found through memory alone
      {"memfile", false},       {"bare/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_git_repo(tmp / c.start), c.expected) << c.start;
  // The default start is the working directory, proj/a/b/c, whose root proj holds `.git`.
  CwdGuard cwd(tmp / "proj/a/b/c");
  EXPECT_TRUE(is_git_repo());
}

TEST(RepoRootGit, HasGitAsksGitInTheWorkingDirectory) {
  TempDir tmp;
  if (markers_above(tmp.path()))
    GTEST_SKIP() << "a folder above the temporary folder holds a marker";
  // A real repository is needed here, because has_git asks git itself and does not look for
  // markers.
  init_repo(tmp / "repo");
  fs::create_directories(tmp / "repo/src/deep");
  fs::create_directories(tmp / "outside");
  {
    CwdGuard cwd(tmp / "repo/src/deep");
    EXPECT_TRUE(has_git());
  }
  {
    CwdGuard cwd(tmp / "outside");
    // GIT_CEILING_DIRECTORIES stops git's own upward search at the temporary folder, so a
    // repository above it cannot make the answer true.
    EnvGuard ceiling("GIT_CEILING_DIRECTORIES", tmp.path().string());
    EXPECT_FALSE(has_git());
  }
}

TEST(RepoRootGit, HasGitWithoutOrWithAnOddGit) {
  TempDir tmp;
  fs::create_directories(tmp / "empty");
  // This script prints "false" on standard output and noise on standard error but exits with 0;
  // has_git must look only at the exit status.
  write_file(tmp / "chatty/git", "#!/bin/sh\necho false\necho noise >&2\nexit 0\n");
  // owner_all makes the script runnable.
  fs::permissions(tmp / "chatty/git", fs::perms::owner_all);
  write_file(tmp / "broken/git", "#!/bin/sh\nexit 0\n");
  // Read permission only: the program is found on PATH, but starting it fails with a permission
  // error.
  fs::permissions(tmp / "broken/git", fs::perms::owner_read);
  CwdGuard cwd(tmp.path());
  {
    // A PATH holding only an empty folder means git cannot be found, which has_git reports as
    // false rather than as an error.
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
  // Trace of the first case: "  hi\r\n  there \r\n\n" becomes "  hi\n  there \n\n" once CR LF is
  // read as LF, and trimming both ends gives "hi\n  there", with the inner spaces kept. `kill
  // -TERM $$` ends the shell by a signal, which counts as a status other than 0. Without capture,
  // the result is nullopt whatever the status.
  const Case cases[] = {
      {"printf '  hi\\r\\n  there \\r\\n\\n'", true, true, "hi\n  there"},
      {"printf 'a\\rb\\r\\rc'", true, true, "a\nb\n\nc"},
      {"printf '\\343\\200\\200x y\\302\\240\\n'", true, true, "x y"},  // U+3000, U+00A0
      {"printf '\\342\\200\\213x'", true, true, "\xE2\x80\x8Bx"},       // U+200B is kept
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
  // 100000 bytes go to standard error and then 100000 to standard output. Pipe buffers are finite,
  // so a reader that drained only standard output while the child blocked writing standard error
  // would wait forever. The error text is read and dropped.
  auto out = run_command(
      {"sh", "-c",
       "head -c 100000 /dev/zero | tr '\\0' e >&2; head -c 100000 /dev/zero | tr '\\0' o"});
  EXPECT_EQ(out, std::string(100000, 'o'));
}

TEST(RunCommand, WithoutCaptureTheOutputGoesToTheConsole) {
  TempDir tmp;
  // Flushed first so that text this process buffered earlier does not land in the file after the
  // switch.
  std::fflush(stdout);
  // Saves the original standard output, so it can be put back with dup2 after the call.
  int saved = ::dup(1);
  int file = ::open((tmp / "console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, 1);
  // The child inherits descriptor 1, which now points at the file, so its echo is written there
  // instead of to the console.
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
  // pwd prints the working directory with a final line break, which the trimming removes.
  EXPECT_EQ(run_command({"pwd"}, tmp / "work"), (tmp / "work").string());
}

TEST(RunCommand, FailuresToStartPassToTheCaller) {
  TempDir tmp;
  write_file(tmp / "file", "");
  try {
    // For a missing program, the error's filename is the program name.
    run_command({"no-such-program-4711"});
    FAIL() << "a missing program must throw";
  } catch (const FileNotFoundError& e) {
    EXPECT_EQ(e.filename, "no-such-program-4711");
  }
  try {
    // check is off to show the failure comes from entering the folder before any exit status
    // exists; filename is the folder.
    run_command({"true"}, tmp / "missing", true, false);
    FAIL() << "a missing folder must throw";
  } catch (const FileNotFoundError& e) {
    EXPECT_EQ(e.filename, (tmp / "missing").string());
  }
  // A regular file given as the working directory cannot be entered and gives NotADirectoryError.
  EXPECT_THROW(run_command({"true"}, tmp / "file"), NotADirectoryError);
}

TEST(RunCommand, UndecodableOutputFailsWhateverTheStatus) {
  // Decoding happens before the status is checked: even with exit 1, where check would give
  // nullopt, the error is thrown. Standard error is decoded too, although it is never returned.
  const char* scripts[] = {
      "printf 'ok\\377'",
      "printf 'ok\\377'; exit 1",
      "echo fine; printf '\\300\\257' >&2",
  };
  for (const char* script : scripts) {
    EXPECT_THROW(run_command({"sh", "-c", script}), UnicodeDecodeError) << script;
  }
}

// ---------------------------------------------------------------------------------------------
// Chain identifiers, JSON and file helpers
// ---------------------------------------------------------------------------------------------

bool is_link(const fs::path& p) {
  // lstat does not follow links, so the link entry itself is examined.
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Unlike fs::exists, this is true for a dangling link too, since the entry is checked and not its
// target.
bool entry_exists(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

mode_t permission_bits(const fs::path& p) {
  struct stat st {};
  // stat follows links. EXPECT is used instead of ASSERT because this helper returns a value.
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
  return st.st_mode & 07777;
}

mode_t current_umask() {
  // The umask can only be read by setting it, so a value is set and the previous mask is put back
  // at once.
  mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

TEST(ChainId, EightLowerCaseHexDigitsThatVary) {
  std::set<std::string> ids;
  std::set<char> digits_seen;
  for (int i = 0; i < 200; ++i) {
    std::string id = generate_chain_id();
    ASSERT_EQ(id.size(), 8u) << id;
    for (char c : id) {
      ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
      digits_seen.insert(c);
    }
    // A set of 200 entries means no identifier repeated.
    ids.insert(id);
  }
  // 200 draws of 32 bits collide with a chance of about 5 in a million.
  EXPECT_EQ(ids.size(), 200u);
  EXPECT_EQ(digits_seen.size(), 16u);  // 1600 random digits cover all sixteen
}

TEST(SafeJsonLoads, ParsesOrFallsBackToTheDefault) {
  const Value fallback = {{"fallback", true}};
  struct Case {
    std::optional<std::string> text;
    Value expected;
  };
  // A repeated "b" keeps its last value, 3. Empty or blank text, text with trailing data ("[1]
  // [2]"), a byte-order mark and invalid UTF-8 inside a string all give the fallback rather than
  // throwing.
  const Case cases[] = {
      {"null", nullptr},
      {"5", 5},
      {" [1, 2.5, \"x\"] ", Value::array({1, 2.5, "x"})},
      {"{\"b\": 1, \"a\": 2, \"b\": 3}", Value::parse(R"({"b": 3, "a": 2})")},
      {"\"\\u00e9\"", "\xC3\xA9"},
      {"", fallback},
      {"   ", fallback},
      {"{\"a\": }", fallback},
      {"[1] [2]", fallback},
      {"\xEF\xBB\xBF{}", fallback},  // a byte-order mark makes the text invalid
      {"\"\xFF\"", fallback},
      {std::nullopt, fallback},
  };
  for (const auto& c : cases) {
    Value got = safe_json_loads(c.text, fallback);
    // Both the value and its type must match the expected one.
    EXPECT_EQ(got, c.expected) << c.text.value_or("<none>");
    EXPECT_EQ(got.type(), c.expected.type()) << c.text.value_or("<none>");
  }
  // Key order is that of the document; a repeated key keeps its first place.
  EXPECT_EQ(safe_json_loads("{\"b\": 1, \"a\": 2, \"b\": 3}").begin().key(), "b");
  // NaN and -Infinity are accepted as numbers, not treated as invalid text.
  EXPECT_TRUE(std::isnan(safe_json_loads("NaN").get<double>()));
  EXPECT_EQ(safe_json_loads("-Infinity").get<double>(), -HUGE_VAL);
  // The default default is none, which "null" also gives.
  EXPECT_TRUE(safe_json_loads("not json").is_null());
  EXPECT_TRUE(safe_json_loads(std::nullopt).is_null());
}

TEST(SafeJsonDumps, IndentedCompactOrEmptyObjectOnFailure) {
  Value doc = Value::object();
  doc["z"] = 1;
  doc["a"] = Value::array({true, nullptr, 1.5});
  doc["e"] = Value::object();
  doc["t"] = "caf\xC3\xA9 \xF0\x9F\x98\x80";
  doc["p"] = fs::path("/tmp/notes.json");
  doc["n"] = std::nan("");

  EXPECT_EQ(safe_json_dumps(doc),
            "{\n"
            "  \"z\": 1,\n"
            "  \"a\": [\n"
            "    true,\n"
            "    null,\n"
            "    1.5\n"
            "  ],\n"
            "  \"e\": {},\n"
            "  \"t\": \"caf\\u00e9 \\ud83d\\ude00\",\n"
            "  \"p\": \"/tmp/notes.json\",\n"
            "  \"n\": NaN\n"
            "}");
  // indent 0 still breaks lines, one element per line, but with no spaces before them.
  EXPECT_EQ(safe_json_dumps(Value::array({1, Value::array({2})}), 0), "[\n1,\n[\n2\n]\n]");
  // With nullopt everything is on one line, with ", " between items and ": " after keys.
  EXPECT_EQ(safe_json_dumps(doc, std::nullopt),
            "{\"z\": 1, \"a\": [true, null, 1.5], \"e\": {}, \"t\": \"caf\\u00e9 \\ud83d\\ude00\", "
            "\"p\": \"/tmp/notes.json\", \"n\": NaN}");
  EXPECT_EQ(safe_json_dumps(Value::object()), "{}");
  EXPECT_EQ(safe_json_dumps(Value::array()), "[]");
  EXPECT_EQ(safe_json_dumps("x"), "\"x\"");

  // Values the writer refuses give the empty object's text.
  Value with_binary = {{"blob", Value::binary({1, 2, 3})}};
  EXPECT_EQ(safe_json_dumps(with_binary), "{}");
  Value deep = Value::array();
  // Wraps the array kMaxDepth + 10 times, past the depth the writer accepts, so both modes fall
  // back to "{}".
  for (int i = 0; i < plovet::base::pyjson::kMaxDepth + 10; ++i) deep = Value::array({deep});
  EXPECT_EQ(safe_json_dumps(deep), "{}");
  EXPECT_EQ(safe_json_dumps(deep, std::nullopt), "{}");
}

TEST(AtomicWrite, ReplacesTheContentAndLeavesNoTemporary) {
  TempDir tmp;
  const fs::path target = tmp / "notes.json";
  // The old content is longer than the new, so a write in place that left the old tail behind
  // would show here.
  write_file(target, "old content that is longer than the new one\n");
  // Someone else's temporary (another writer's, or one a crash left) is not this writer's to
  // remove.
  write_file(tmp / "notes.json.tmp", "someone else's temporary");
  atomic_write(target, "{\"new\": true}\n");
  EXPECT_EQ(read_file(target), "{\"new\": true}\n");
  EXPECT_EQ(read_file(tmp / "notes.json.tmp"), "someone else's temporary");
  EXPECT_EQ(entry_names(tmp.path()), (std::set<std::string>{"notes.json", "notes.json.tmp"}));
  fs::remove(tmp / "notes.json.tmp");

  // An empty content creates a new, empty file.
  atomic_write(tmp / "fresh.txt", "");  // a new, empty file
  EXPECT_EQ(read_file(tmp / "fresh.txt"), "");

  CwdGuard cwd(tmp.path());
  atomic_write("relative.md", "caf\xC3\xA9\n");  // written as UTF-8 bytes
  EXPECT_EQ(read_file(tmp / "relative.md"), "caf\xC3\xA9\n");
  // Exactly notes.json, fresh.txt and relative.md remain, so no temporary was left.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 3);
}

TEST(AtomicWriteStream, TheTemporaryIsANewFileOfItsOwnBesideTheTarget) {
  // What stands in the folder while the content is written shows the temporary.
  TempDir tmp;
  // The names cover a name with a dot, a name without one, two suffixes, a leading dot and a
  // trailing dot. Each gets its own folder, tmp/<name>/d.
  const std::string names[] = {"notes.json", "Makefile", "archive.tar.gz", ".bashrc", "notes."};
  for (const auto& name : names) {
    const fs::path folder = tmp / name / "d";
    write_file(folder / name, "kept");
    // Entries at the names a temporary might take are neither used nor removed.
    fs::create_directories(folder / (name + ".tmp"));
    write_file(folder / (name + ".tmp.x"), "other");
    std::set<std::string> seen_while_writing;
    std::set<std::string> temporaries;
    for (int round = 0; round < 2; ++round) {
      // The target is written with a doubled slash, a "." component and a final slash, and it
      // still replaces folder/name. The fill records the folder's entries while writing, when the
      // temporary must exist.
      atomic_write_stream(folder.string() + "//./" + name + "/", [&](std::ostream& out) {
        seen_while_writing = entry_names(folder);
        out << "new";
      });
      // The four entries are the target, the two planted entries and the one temporary.
      ASSERT_EQ(seen_while_writing.size(), 4u) << name;
      for (const auto& seen : seen_while_writing) {
        if (seen == name || seen == name + ".tmp" || seen == name + ".tmp.x") continue;
        // "<name>.<8 hex digits>.tmp"
        ASSERT_EQ(seen.size(), name.size() + 13) << seen;
        EXPECT_TRUE(seen.starts_with(name + ".") && seen.ends_with(".tmp")) << seen;
        EXPECT_EQ(seen.substr(name.size() + 1, 8).find_first_not_of("0123456789abcdef"),
                  std::string::npos)
            << seen;
        temporaries.insert(seen);
      }
    }
    EXPECT_EQ(temporaries.size(), 2u) << name << ": each write draws a name of its own";
    EXPECT_EQ(read_file(folder / name), "new") << name;
    EXPECT_EQ(entry_names(folder), (std::set<std::string>{name, name + ".tmp", name + ".tmp.x"}))
        << name;
  }
}

TEST(AtomicWrite, FailuresRemoveTheTemporaryAndLeaveTheTargetAlone) {
  TempDir tmp;
  const fs::path target = tmp / "out.txt";
  write_file(target, "original");
  struct Case {
    std::string content, encoding;
    std::string expect;  // "ok" or the kind of error expected
  };
  // Encoding names are accepted in any case, with "-", "_" or neither. Non-ASCII text under ascii,
  // invalid bytes and an encoded surrogate fail to encode. An unknown or empty encoding name fails
  // lookup.
  const Case cases[] = {
      {"caf\xC3\xA9", "utf-8", "ok"},
      {"caf\xC3\xA9", "UTF8", "ok"},
      {"caf\xC3\xA9", "Utf_8", "ok"},
      {"plain", "ascii", "ok"},
      {"plain", "US-ASCII", "ok"},
      {"caf\xC3\xA9", "ascii", "encode"},
      {"bad \xFF byte", "utf-8", "encode"},
      {"bad \xFF byte", "ascii", "encode"},
      {"\xED\xA0\x80", "utf-8", "encode"},  // an encoded surrogate
      {"plain", "no-such-encoding", "lookup"},
      {"plain", "", "lookup"},
  };
  for (const auto& c : cases) {
    // The target is reset each round, so a case that fails must leave exactly "original" behind.
    write_file(target, "original");
    try {
      atomic_write(target, c.content, c.encoding);
      EXPECT_EQ(c.expect, "ok") << c.encoding;
      EXPECT_EQ(read_file(target), c.content) << c.encoding;
    } catch (const UnicodeEncodeError&) {
      EXPECT_EQ(c.expect, "encode") << c.encoding;
      EXPECT_EQ(read_file(target), "original") << c.encoding;
    } catch (const LookupError& e) {
      EXPECT_EQ(c.expect, "lookup") << c.encoding;
      EXPECT_EQ(std::string(e.what()), "unknown encoding: " + c.encoding);
      EXPECT_EQ(read_file(target), "original") << c.encoding;
    }
    // After each case, whether it succeeded or failed, only the target remains in the folder.
    EXPECT_EQ(entry_names(tmp.path()), std::set<std::string>{"out.txt"}) << c.encoding;
  }
}

TEST(AtomicWrite, MissingFolderOrFolderTargetFailsAndLeavesNothing) {
  TempDir tmp;
  // The missing parent is not created, and nothing appears where it would be.
  EXPECT_THROW(atomic_write(tmp / "missing/out.txt", "x"), FileNotFoundError);
  EXPECT_FALSE(entry_exists(tmp / "missing"));

  write_file(tmp / "folder/inside", "inner");
  // A folder at the target cannot be replaced; its contents stay and no temporary is left beside
  // it.
  EXPECT_THROW(atomic_write(tmp / "folder", "x"), IsADirectoryError);
  EXPECT_EQ(read_file(tmp / "folder/inside"), "inner");
  EXPECT_EQ(entry_names(tmp.path()), std::set<std::string>{"folder"});
}

TEST(AtomicWrite, PathsWithoutANameAreRefusedBeforeAnythingIsWritten) {
  TempDir tmp;
  CwdGuard cwd(tmp.path());
  // Each path lacks a usable last component or holds a NUL byte, and is refused with ValueError.
  const std::string paths[] = {"", ".", "./", "/", "//", std::string("nul\0byte", 8)};
  for (const auto& p : paths) EXPECT_THROW(atomic_write(p, "x"), ValueError) << p;
  // The refusal comes before anything is created in the working directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 0);
}

TEST(AtomicWrite, NeverTouchesAnEntryPlantedAtTheOldTemporaryName) {
  struct Case {
    std::string what;
    void (*plant)(const fs::path& temp, const fs::path& victim);
  };
  // Each case plants an entry at the plain "<name>.tmp" name that would redirect a write opened by
  // that name: a link to another file, a dangling link that a create would follow, and a hard link
  // sharing the victim's content. Truncating any of them would change or create a file outside the
  // work folder.
  const Case cases[] = {
      {"symlink to a file", [](const fs::path& t, const fs::path& v) { fs::create_symlink(v, t); }},
      {"dangling symlink",
       [](const fs::path& t, const fs::path& v) {
         fs::create_symlink(v.parent_path() / "created", t);
       }},
      {"hard link to a file",
       [](const fs::path& t, const fs::path& v) { fs::create_hard_link(v, t); }},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    const fs::path target = tmp / "work/state.json";
    const fs::path victim = tmp / "elsewhere/victim";
    write_file(victim, "victim content");
    write_file(target, "old");
    c.plant(tmp / "work/state.json.tmp", victim);
    atomic_write(target, "new");
    // The victim keeps its content, nothing is created where the dangling link points, the target
    // is a regular file with the new content, and the planted entry is still there.
    EXPECT_EQ(read_file(victim), "victim content") << c.what;
    EXPECT_FALSE(entry_exists(tmp / "elsewhere/created")) << c.what;
    EXPECT_FALSE(is_link(target)) << c.what;
    EXPECT_EQ(read_file(target), "new") << c.what;
    EXPECT_TRUE(entry_exists(tmp / "work/state.json.tmp")) << c.what;
    EXPECT_EQ(entry_names(tmp / "work"), (std::set<std::string>{"state.json", "state.json.tmp"}))
        << c.what;
  }
}

TEST(AtomicWrite, KeepsThePermissionBitsOfTheFileItReplaces) {
  TempDir tmp;
  // 0444 is included because replacing the file by rename needs write permission on the folder,
  // not on the file.
  const mode_t kept[] = {0600, 0640, 0755, 0444};
  for (mode_t mode : kept) {
    const fs::path target = tmp / "file";
    write_file(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    atomic_write(target, "new");
    EXPECT_EQ(permission_bits(target), mode) << std::oct << mode;
    EXPECT_EQ(read_file(target), "new");
  }
  atomic_write(tmp / "brand-new", "x");
  // A new file gets 0666 less the umask; with umask 022, that is 0644.
  EXPECT_EQ(permission_bits(tmp / "brand-new"), 0666 & ~current_umask());
}

// Whether some file in `dir` (the target, a temporary) is seen with more than 0 and less than
// `full` bytes, that is part-written.
bool some_file_part_written(const fs::path& dir, size_t full) {
  // The error-code forms are used because temporaries are renamed or removed during the scan; a
  // failed step ends the scan instead of throwing. Entries that have vanished by the time of stat
  // are skipped. With full = 8 MiB, a 1 MiB temporary counts; an empty temporary or a whole target
  // does not.
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    struct stat st {};
    if (::stat(it->path().c_str(), &st) == 0 && st.st_size > 0 &&
        static_cast<size_t>(st.st_size) < full)
      return true;
  }
  return false;
}

TEST(AtomicWrite, AKilledWriterLeavesTheOldOrTheNewContent) {
  TempDir tmp;
  const fs::path target = tmp / "big.dat";
  // Two contents of 8 << 20 = 8388608 bytes each, large enough that a write takes long enough to
  // be interrupted.
  const std::string contents[] = {std::string(8 << 20, 'a'), std::string(8 << 20, 'b')};
  atomic_write(target, contents[0]);

  // Eight rounds, each killing a new writer at a different point.
  for (int round = 0; round < 8; ++round) {
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The writer: replaces the target with the two contents in turn until it is killed, and
      // reports the start of every write with one byte on the pipe.
      ::close(started[0]);
      try {
        for (int i = 1;; ++i) {
          // A failed write of the start byte ends the loop.
          if (::write(started[1], "w", 1) != 1) break;
          atomic_write(target, contents[i % 2]);
        }
      } catch (...) {
      }
      ::_exit(1);
    }
    ::close(started[1]);
    // Kill the writer at a different point each round: right as its (round / 2 + 1)-th write
    // begins, or, in odd rounds, once that write is seen part done. The deadline only guards
    // against a hang.
    char byte;
    // Round r waits for r / 2 + 1 start bytes: rounds 0 and 1 wait for the first write, and rounds
    // 6 and 7 wait for the fourth.
    for (int writes = 0; writes <= round / 2; ++writes) ASSERT_EQ(::read(started[0], &byte, 1), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // In odd rounds the kill also waits until a file of the writer is seen part-written, so the
    // kill lands during a write.
    while (round % 2 == 1 && !some_file_part_written(tmp.path(), contents[0].size()) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(started[0]);
    // If the writer ended on its own, the round did not test a kill at all.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer ended on its own";
    // The killed writer's temporary stays; cleared here so that the next round's watch for a
    // part-written file sees only the new writer's.
    for (const auto& name : entry_names(tmp.path()))
      if (name != "big.dat") fs::remove(tmp / name);

    // Whatever moment the kill hit, the target must exist and hold one of the two whole contents.
    ASSERT_TRUE(fs::is_regular_file(target)) << "round " << round << ": the target is gone";
    const std::string now = read_file(target);
    EXPECT_TRUE(now == contents[0] || now == contents[1])
        << "round " << round << ": torn target of " << now.size() << " bytes";
  }
  // A temporary left by a killed writer does not hinder the next write, which leaves none of its
  // own.
  write_file(tmp / "big.dat.0badf00d.tmp", "left by a killed writer");
  atomic_write(target, "done");
  EXPECT_EQ(read_file(target), "done");
  EXPECT_EQ(entry_names(tmp.path()), (std::set<std::string>{"big.dat", "big.dat.0badf00d.tmp"}));
}

TEST(AtomicWriteStream, ConcurrentWritersOfOneFileAllSucceedAndReadersFindWholeFiles) {
  // Six processes replace one report 30 times each while this one reads it: no write fails and
  // every read is one writer's complete JSON text.
  TempDir tmp;
  const fs::path target = tmp / "report.json";
  constexpr int kWriters = 6;
  constexpr int kWrites = 30;
  // About 64 KiB of padding, so each write takes many stream flushes and overlaps with those of
  // the other writers.
  const std::string padding(64 * 1024, 'p');
  // The target exists before any reader starts, so each read can find a file.
  atomic_write(target, "{\"writer\": -1}");
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failures = 0;
      for (int i = 0; i < kWrites; ++i) {
        try {
          atomic_write_stream(target, [&](std::ostream& out) {
            out << "{\"writer\": " << w << ", \"write\": " << i << ", \"padding\": \"" << padding
                << "\"}";
          });
        } catch (const std::exception&) {
          ++failures;
        }
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    writers.push_back(child);
  }
  int reads = 0;
  int unreadable = 0;
  int failed_writers = 0;
  // The parent reads until every writer has been reaped; a read that fails to parse or lacks
  // "writer" counts as unreadable.
  while (!writers.empty()) {
    ++reads;
    try {
      const Value report = plovet::base::pyjson::loads(read_file(target));
      if (!report.contains("writer")) ++unreadable;
    } catch (const std::exception&) {
      ++unreadable;
    }
    for (auto it = writers.begin(); it != writers.end();) {
      int status = 0;
      // WNOHANG reaps only writers that have already ended, so reading continues while the rest
      // run.
      if (::waitpid(*it, &status, WNOHANG) != *it) {
        ++it;
        continue;
      }
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed_writers;
      it = writers.erase(it);
    }
  }
  EXPECT_EQ(failed_writers, 0) << "writers with a failed write";
  EXPECT_EQ(unreadable, 0) << "of " << reads << " reads";
  // With every writer done, no temporary remains.
  EXPECT_EQ(entry_names(tmp.path()), std::set<std::string>{"report.json"});
}

TEST(AtomicWriteStream, StreamsIntoTheTemporaryAndReplacesTheFile) {
  TempDir tmp;
  const fs::path target = tmp / "report.json";
  write_file(target, "old");
  // More than the stream's buffer holds, written in many small pieces.
  std::string expected;
  // 50000 numbers with commas, well beyond a stream buffer, built the same way the fill writes
  // them.
  for (int i = 0; i < 50000; ++i) expected += std::to_string(i) + ",";
  atomic_write_stream(target, [](std::ostream& out) {
    for (int i = 0; i < 50000; ++i) out << i << ',';
  });
  EXPECT_EQ(read_file(target), expected);
  EXPECT_EQ(entry_names(tmp.path()), std::set<std::string>{"report.json"});

  // An error of the writer leaves the file as it was and no temporary.
  EXPECT_THROW(atomic_write_stream(target,
                                   [](std::ostream& out) {
                                     // 200000 bytes are written before the throw, so part of the
                                     // content has already reached the temporary when it is
                                     // removed.
                                     out << std::string(200000, 'x');
                                     throw ValueError("writer failed");
                                   }),
               ValueError);
  EXPECT_EQ(read_file(target), expected);
  EXPECT_EQ(entry_names(tmp.path()), std::set<std::string>{"report.json"});
  // The missing folder fails when the temporary is created, with FileNotFoundError.
  EXPECT_THROW(atomic_write_stream(tmp / "missing/out.txt", [](std::ostream&) {}),
               FileNotFoundError);
}

TEST(FileInfo, SevenKeysInOrder) {
  TempDir tmp;
  write_file(tmp / "sub/data.JSON", "12345");
  // Sets access and modification times to 1700000000 s plus 500000000 ns, so modified must come
  // back as 1700000000.5.
  const struct timespec times[2] = {{1700000000, 500000000}, {1700000000, 500000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (tmp / "sub/data.JSON").c_str(), times, 0), 0);
  CwdGuard cwd(tmp.path());

  // The doubled slash and "." are dropped from the path text, which is not made absolute against
  // the working directory.
  const Value info = get_file_info("sub//./data.JSON");
  std::vector<std::string> keys;
  for (const auto& item : info.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "name", "extension", "size", "modified",
                                            "is_file", "is_dir"}));
  EXPECT_EQ(info["path"], "sub/data.JSON");  // the text form, not resolved
  EXPECT_EQ(info["name"], "data.JSON");
  EXPECT_EQ(info["extension"], ".json");
  EXPECT_TRUE(info["size"].is_number_integer());
  EXPECT_EQ(info["size"], 5);
  EXPECT_TRUE(info["modified"].is_number_float());
  EXPECT_EQ(info["modified"].get<double>(), 1700000000.5);
  EXPECT_EQ(info["is_file"], true);
  EXPECT_EQ(info["is_dir"], false);
}

TEST(FileInfo, ExtensionsNamesAndKinds) {
  TempDir tmp;
  struct Case {
    std::string name, extension;
  };
  // Only the last suffix counts. A leading-dot name or a trailing dot gives "". The suffix is
  // lower-cased, including non-ASCII letters.
  const Case cases[] = {
      {"archive.tar.gz", ".gz"},
      {".bashrc", ""},
      {"README", ""},
      {"notes.", ""},
      {"Photo.JPG", ".jpg"},
      {"x.\xC3\x89T\xC3\x89", ".\xC3\xA9t\xC3\xA9"},
  };
  for (const auto& c : cases) {
    write_file(tmp / c.name, "");
    const Value info = get_file_info(tmp / c.name);
    EXPECT_EQ(info["name"], c.name);
    EXPECT_EQ(info["extension"], c.extension) << c.name;
  }

  fs::create_directory(tmp / "folder.d");
  struct stat folder_status {};
  ASSERT_EQ(::stat((tmp / "folder.d").c_str(), &folder_status), 0);
  const Value folder = get_file_info(tmp / "folder.d");
  EXPECT_EQ(folder["is_dir"], true);
  EXPECT_EQ(folder["is_file"], false);
  // A folder's size is the size stat reports for it.
  EXPECT_EQ(folder["size"], folder_status.st_size);

  write_file(tmp / "real.txt", "abc");
  fs::create_symlink(tmp / "real.txt", tmp / "link.md");
  const Value linked =
      get_file_info(tmp / "link.md");  // links are followed, the name is the link's
  EXPECT_EQ(linked["name"], "link.md");
  EXPECT_EQ(linked["extension"], ".md");
  EXPECT_EQ(linked["size"], 3);
  EXPECT_EQ(linked["is_file"], true);

  fs::create_symlink(tmp / "nowhere", tmp / "dangling");
  // A missing path, a dangling link, a path through a regular file and one holding a NUL byte all
  // give an empty dictionary rather than an error.
  const fs::path absent[] = {tmp / "missing", tmp / "dangling", tmp / "real.txt/below",
                             std::string("nul\0byte", 8)};
  for (const auto& p : absent) {
    const Value info = get_file_info(p);
    EXPECT_TRUE(info.is_object() && info.empty()) << p;
  }
}

TEST(FileInfo, StatusFailuresPassToTheCaller) {
  // Permission bits do not stop root, so the test would not see the failure it expects.
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  TempDir tmp;
  write_file(tmp / "locked/file", "x");
  // With the folder's permissions removed, the status read of the file inside fails and must come
  // through as PermissionError.
  fs::permissions(tmp / "locked", fs::perms::none);
  EXPECT_THROW(get_file_info(tmp / "locked/file"), PermissionError);
}

TEST(EnsureDir, CreatesEveryMissingFolderAndReturnsThePath) {
  TempDir tmp;
  const fs::path deep = tmp / "a/b/c/";
  // The exact text comes back, trailing slash included, hence the comparison of native strings.
  EXPECT_EQ(ensure_dir(deep).native(), deep.native());
  EXPECT_TRUE(fs::is_directory(tmp / "a/b/c"));

  write_file(tmp / "a/b/kept", "x");
  EXPECT_EQ(ensure_dir(tmp / "a/b"), tmp / "a/b");  // an existing folder is left as it is
  EXPECT_EQ(read_file(tmp / "a/b/kept"), "x");

  fs::create_symlink(tmp / "a", tmp / "link");
  // A link to a folder counts as a folder, and new folders can be created through it.
  EXPECT_EQ(ensure_dir(tmp / "link"), tmp / "link");  // a link to a folder is a folder
  EXPECT_EQ(ensure_dir(tmp / "link/new"), tmp / "link/new");
  EXPECT_TRUE(fs::is_directory(tmp / "a/new"));

  CwdGuard cwd(tmp.path());
  EXPECT_EQ(ensure_dir("rel/x//y").native(), "rel/x//y");
  EXPECT_TRUE(fs::is_directory(tmp / "rel/x/y"));
  // "" and "/" are returned unchanged without an error.
  EXPECT_EQ(ensure_dir("").native(), "");
  EXPECT_EQ(ensure_dir("/").native(), "/");
}

TEST(EnsureDir, EntriesThatAreNotFoldersFail) {
  TempDir tmp;
  write_file(tmp / "file", "x");
  fs::create_symlink(tmp / "nowhere", tmp / "dangling");
  EXPECT_THROW(ensure_dir(tmp / "file"), FileExistsError);
  // A dangling link is an existing entry that is not a folder, so it fails the same way as a file.
  EXPECT_THROW(ensure_dir(tmp / "dangling"), FileExistsError);
  // A regular file on the way gives NotADirectoryError.
  EXPECT_THROW(ensure_dir(tmp / "file/sub"), NotADirectoryError);
  EXPECT_THROW(ensure_dir(tmp / std::string("nul\0byte", 8)), ValueError);
  EXPECT_EQ(read_file(tmp / "file"), "x");
  // The text before the NUL byte was not used to create a folder.
  EXPECT_FALSE(entry_exists(tmp / "nul"));
}

TEST(RelativePath, LexicalComparisonOfComponents) {
  struct Case {
    std::string path, base, expected;
  };
  // Trace of "/a/./b//c" against "/a/b": dropping "." and empty components gives a, b, c against
  // a, b, so the result is "c". "/a/bc" against "/a/b" differs in the second component, so the
  // path comes back whole. "a/../b" against "a" keeps ".." and gives "../b".
  const Case cases[] = {
      {"/a/b/c", "/a", "b/c"},
      {"/a", "/a", "."},
      {"/a/b/", "/a//b", "."},
      {"/a/./b//c", "/a/b", "c"},
      {"/a/bc", "/a/b", "/a/bc"},  // components, not text prefixes
      {"/x/y", "/a", "/x/y"},
      {"/a", "/a/b", "/a"},
      {"a/b", "/a", "a/b"},  // relative against absolute
      {"/a/b", "a", "/a/b"},
      {"a/b/c", "a", "b/c"},
      {"a/../b", "a", "../b"},  // nothing is resolved
      {"../x", "..", "x"},
      {"a/b", "b", "a/b"},
      {"a//b/", ".", "a/b"},
      {".", "", "."},
      {"/", "/", "."},
      {"/etc", "/", "etc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(get_relative_path(c.path, fs::path(c.base)), c.expected) << c.path << " | " << c.base;
}

TEST(RelativePath, DefaultBaseIsTheWorkingDirectory) {
  TempDir tmp;
  CwdGuard cwd(tmp.path());
  EXPECT_EQ(get_relative_path(tmp / "x/y"), "x/y");
  EXPECT_EQ(get_relative_path(tmp.path()), ".");
  // The default base is the absolute working directory, so a relative path is not under it and
  // comes back as written.
  EXPECT_EQ(get_relative_path("x/y"), "x/y");  // a relative path never lies under an absolute base
  EXPECT_EQ(get_relative_path("/elsewhere"), "/elsewhere");

  fs::create_directory(tmp / "gone");
  CwdGuard inside(tmp / "gone");
  // The working directory is removed while in use, so reading it afterwards fails.
  fs::remove(tmp / "gone");
  EXPECT_THROW(get_relative_path("x"), OSError);
  EXPECT_EQ(get_relative_path("/a/b", fs::path("/a")),
            "b");  // a named base needs no working directory
}

TEST(CountLines, CountsLinesOfDecodableRegularFiles) {
  TempDir tmp;
  struct Case {
    std::string content;
    std::int64_t lines;
  };
  // Trace of "\r\r\n\n": CR, then CR LF, then LF are three boundaries, so there are three lines,
  // and the final boundary starts no fourth. Vertical tab, form feed and 0x1C to 0x1E are
  // boundaries; 0x1F is not. Text that is not valid UTF-8 counts as 0.
  const Case cases[] = {
      {"", 0},
      {"\n", 1},
      {"one", 1},
      {"one\ntwo", 2},
      {"one\ntwo\n", 2},
      {"one\r\ntwo\r\n", 2},
      {"one\rtwo", 2},
      {"\r\r\n\n", 3},
      {"one\n\nthree", 3},
      {"a\vb\fc", 3},
      {"a\x1c"
       "b\x1d"
       "c\x1e"
       "d",
       4},
      {"a\x1f"
       "b",
       1},  // the unit separator is no boundary
      {"a\xC2\x85"
       "b",
       2},  // U+0085
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       2},                // U+2028, U+2029
      {"bad \xFF\n", 0},  // not decodable
      {"a\x85"
       "b",
       0},  // a bare 0x85 byte is not UTF-8
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Each case gets its own file, f0, f1 and so on.
    const fs::path file = tmp / ("f" + std::to_string(i));
    write_file(file, cases[i].content);
    EXPECT_EQ(count_lines(file), cases[i].lines) << "case " << i;
  }
}

TEST(CountLines, NothingToCountGivesZero) {
  TempDir tmp;
  write_file(tmp / "real", "a\nb\n");
  fs::create_symlink(tmp / "real", tmp / "link");
  // The link is followed, so the lines of its target are counted.
  EXPECT_EQ(count_lines(tmp / "link"), 2);
  fs::create_directory(tmp / "folder");
  fs::create_symlink(tmp / "nowhere", tmp / "dangling");
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  // A folder, a missing path, a dangling link, a FIFO, a path through a regular file and a NUL
  // byte all give 0. The FIFO is not regular, so it is not opened; opening it with no writer would
  // block.
  const fs::path nothing[] = {tmp / "folder", tmp / "missing",    tmp / "dangling",
                              tmp / "fifo",   tmp / "real/below", std::string("nul\0byte", 8)};
  for (const auto& p : nothing) EXPECT_EQ(count_lines(p), 0) << p;
}

TEST(CountLines, UnreadableFilesGiveZeroButFailedTestsPass) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  TempDir tmp;
  write_file(tmp / "secret", "a\nb\n");
  // The file exists and is regular, but reading it fails, which gives 0.
  fs::permissions(tmp / "secret", fs::perms::none);
  EXPECT_EQ(count_lines(tmp / "secret"), 0);
  write_file(tmp / "locked/file", "a\n");
  fs::permissions(tmp / "locked", fs::perms::none);
  // Here the existence test itself fails on the locked folder, and that error passes on as
  // PermissionError.
  EXPECT_THROW(count_lines(tmp / "locked/file"), PermissionError);
}

}  // namespace
}  // namespace plovet::core::utils
