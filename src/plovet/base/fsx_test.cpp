/*
 * Tests for the fsx helpers. Resolution runs against links made in a scratch folder, with the
 * working folder moved there. The existence tests and the pure text functions are table-driven.
 * Reads cover error kinds, a FIFO that must not block, UTF-8 checking and size limits.
 */
#include "plovet/base/fsx.hpp"

#include <cerrno>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plovet/base/errors.hpp"
#include "support/test_support.hpp"

namespace plovet::base::fsx {
namespace {

using plovet::testing::CwdGuard;
using plovet::testing::TempDir;
using plovet::testing::write_file;

// A plain concatenation would stop at the NUL, so the NUL is built as a one-character string.
std::string with_nul(const std::string& before, const std::string& after) {
  return before + std::string(1, '\0') + after;
}

TEST(FsxResolve, FollowsLinksAndKeepsMissingTails) {
  TempDir tmp;
  fs::create_directories(tmp / "real/sub");
  fs::create_directories(tmp / "other");
  fs::create_directory_symlink(tmp / "real/sub", tmp / "abs_link");
  fs::create_directory_symlink("../other", tmp / "real/rel_link");
  // A relative target that does not exist still resolves, under the folder that holds the link.
  fs::create_symlink("gone/target", tmp / "dangling");
  // A link to a link: both are followed, with the count at two.
  fs::create_directory_symlink("abs_link", tmp / "chain");
  // The relative inputs below resolve against tmp only while this guard holds the working folder
  // there.
  CwdGuard cwd(tmp.path());

  struct Case {
    std::string input;
    fs::path expected;
  };
  // "missing/abs_link" stays as written: lstat fails under a missing folder, so no link is looked
  // up there.
  const Case cases[] = {
      {"", tmp.path()},
      {".", tmp.path()},
      {"a/b", tmp / "a/b"},
      {"./a//b/", tmp / "a/b"},
      {"missing/../real", tmp / "real"},
      {"abs_link/x", tmp / "real/sub/x"},
      // ".." after a link climbs from the link's target, not from where the link sits.
      {"abs_link/..", tmp / "real"},
      {"real/rel_link/y", tmp / "other/y"},
      {"chain", tmp / "real/sub"},
      {"dangling", tmp / "gone/target"},
      {"missing/abs_link", tmp / "missing/abs_link"},
      {(tmp / "real/./sub/../sub").string(), tmp / "real/sub"},
      {"/", "/"},
      {"//", "/"},
      {"/..", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve(c.input), c.expected) << "input: " << c.input;
}

TEST(FsxResolve, ReportsLoopsNulAndLostWorkingDirectory) {
  TempDir tmp;
  // a and b point at each other, so lookup follows links until the limit of 40 and throws ELOOP.
  fs::create_symlink(tmp / "b", tmp / "a");
  fs::create_symlink(tmp / "a", tmp / "b");
  try {
    resolve(tmp / "a/x");
    FAIL() << "a link loop must throw";
  } catch (const OSError& e) {
    EXPECT_EQ(e.error_number, ELOOP);
  }
  EXPECT_THROW(resolve(with_nul((tmp / "x").string(), "y")), ValueError);

  fs::create_directory(tmp / "doomed");
  CwdGuard cwd(tmp / "doomed");
  // The working folder is removed while still current, so getcwd fails and relative resolution
  // throws.
  fs::remove(tmp / "doomed");
  EXPECT_THROW(resolve("x"), FileNotFoundError);
  EXPECT_THROW(current_dir(), FileNotFoundError);
  EXPECT_EQ(resolve(tmp / "x"), tmp / "x");  // an absolute path needs no working directory
}

TEST(FsxExists, FollowsLinksAndTreatsUnreachablePathsAsAbsent) {
  TempDir tmp;
  write_file(tmp / "file", "x");
  fs::create_directory(tmp / "dir");
  fs::create_symlink(tmp / "file", tmp / "file_link");
  fs::create_directory_symlink(tmp / "dir", tmp / "dir_link");
  fs::create_symlink(tmp / "nowhere", tmp / "dangling");
  // A link to itself is a loop, which counts as absent rather than an error.
  fs::create_symlink(tmp / "loop", tmp / "loop");

  struct Case {
    std::string path;
    bool exists, is_dir, is_file;
  };
  const Case cases[] = {
      {(tmp / "file").string(), true, false, true},
      {(tmp / "dir").string(), true, true, false},
      {(tmp / "file_link").string(), true, false, true},
      {(tmp / "dir_link").string(), true, true, false},
      {(tmp / "missing").string(), false, false, false},
      {(tmp / "dangling").string(), false, false, false},
      {(tmp / "loop").string(), false, false, false},
      {(tmp / "file/child").string(), false, false, false},
      // Without the NUL check the path would be cut short and name the existing folder.
      {with_nul((tmp / "dir").string(), "/nothing"), false, false, false},
      {"/dev/null", true, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fsx::exists(c.path), c.exists) << c.path;
    EXPECT_EQ(is_dir(c.path), c.is_dir) << c.path;
    EXPECT_EQ(is_file(c.path), c.is_file) << c.path;
  }
}

TEST(FsxExists, OtherFailuresThrow) {
  TempDir tmp;
  // A 300-byte component is longer than the 255-byte name limit of common Linux file systems;
  // ENAMETOOLONG is not one of the absent cases, so all three calls throw.
  const fs::path too_long = tmp / std::string(300, 'n');
  EXPECT_THROW(fsx::exists(too_long), OSError);
  EXPECT_THROW(is_dir(too_long), OSError);
  EXPECT_THROW(is_file(too_long), OSError);
}

TEST(FsxExists, PermissionFailureThrows) {
  // Root reads folders whatever their mode, so the expected EACCES would not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  TempDir tmp;
  fs::create_directory(tmp / "locked");
  write_file(tmp / "locked/inner", "x");
  // With no permission on the folder, stat of an entry inside fails with EACCES.
  fs::permissions(tmp / "locked", fs::perms::none);
  EXPECT_THROW(fsx::exists(tmp / "locked/inner"), PermissionError);
}

TEST(FsxPureText, NormalFormParentNameAndSuffix) {
  struct Case {
    std::string input, normal, parent, name, suffix;
  };
  const Case cases[] = {
      {"", ".", ".", "", ""},
      {".", ".", ".", "", ""},
      {"/", "/", "/", "", ""},
      {"//a//b/", "/a/b", "/a", "b", ""},
      {"./a//b/", "a/b", "a", "b", ""},
      {"a", "a", ".", "a", ""},
      {"wiki/", "wiki", ".", "wiki", ""},
      {"a/./b/..", "a/b/..", "a/b", "..", ""},
      {"../x.py", "../x.py", "..", "x.py", ".py"},
      {"/a", "/a", "/", "a", ""},
      {"dir/a.tar.gz", "dir/a.tar.gz", "dir", "a.tar.gz", ".gz"},
      {".bashrc", ".bashrc", ".", ".bashrc", ""},
      {"notes.", "notes.", ".", "notes.", ""},
      {"x/.config.json", "x/.config.json", "x", ".config.json", ".json"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize(c.input), c.normal) << c.input;
    EXPECT_EQ(parent(c.input), fs::path(c.parent)) << c.input;
    EXPECT_EQ(name(c.input), c.name) << c.input;
    EXPECT_EQ(suffix(c.input), c.suffix) << c.input;
  }
}

TEST(FsxRead, ReturnsEveryByteAndMapsFailuresToErrorKinds) {
  TempDir tmp;
  std::string content;
  // 200000 bytes need several 65536-byte reads, and every byte value appears, including NUL.
  for (int i = 0; i < 200000; ++i) content += static_cast<char>(i % 256);
  write_file(tmp / "blob", content);
  EXPECT_EQ(read_bytes(tmp / "blob"), content);
  write_file(tmp / "empty", "");
  EXPECT_EQ(read_bytes(tmp / "empty"), "");

  try {
    read_bytes(tmp / "missing");
    FAIL() << "a missing file must throw";
  } catch (const FileNotFoundError& e) {
    EXPECT_EQ(e.filename, (tmp / "missing").string());
  }
  EXPECT_THROW(read_bytes(tmp.path()), IsADirectoryError);
  // A regular file used as a folder gives ENOTDIR at open.
  EXPECT_THROW(read_bytes(tmp / "blob/inner"), NotADirectoryError);
  EXPECT_THROW(read_bytes(with_nul((tmp / "blob").string(), "")), ValueError);
}

// Opening a FIFO for reading waits for a writer; the read runs in a child process that an alarm
// ends, so a read that waits fails the test instead of hanging it.
TEST(FsxRead, RefusesWhatIsNotARegularFileWithoutWaiting) {
  TempDir tmp;
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  for (const char* path : {"fifo", "/dev/null"}) {
    // "/dev/null" is used as is; "fifo" lives in the scratch folder.
    const std::string target = path[0] == '/' ? std::string(path) : (tmp / path).string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(20);
      // Exit codes: 0 for the expected refusal, 1 when nothing was thrown, 2 for the folder error
      // kind, 3 for any other OSError.
      int code = 1;
      try {
        read_bytes(target);
      } catch (const IsADirectoryError&) {
        code = 2;
      } catch (const OSError& e) {
        code =
            e.filename == target && std::string(e.what()).find("Not a regular file") == 0 ? 0 : 3;
      }
      ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << target << ": the read waited until the alarm ended it";
    EXPECT_EQ(WEXITSTATUS(status), 0) << target;
  }
}

TEST(FsxRead, TextMustBeValidUtf8) {
  TempDir tmp;
  write_file(tmp / "good", "caf\xC3\xA9\n");
  // The second file holds a byte sequence that is not valid UTF-8.
  write_file(tmp / "bad", "caf\xE9\n");
  EXPECT_EQ(read_text(tmp / "good"), "caf\xC3\xA9\n");
  EXPECT_THROW(read_text(tmp / "bad"), UnicodeDecodeError);
}

// A size limit refuses a larger file before reading it: a sparse file of 4 GiB is refused at once,
// and takes no room on the disk.
TEST(FsxRead, ALimitRefusesLargerFilesBeforeReading) {
  TempDir tmp;
  write_file(tmp / "ten", "0123456789");
  // A limit equal to the size is allowed; only a larger file is refused.
  EXPECT_EQ(read_bytes(tmp / "ten", 10), "0123456789");
  EXPECT_EQ(read_text(tmp / "ten", 10), "0123456789");
  write_file(tmp / "huge", "");
  // 4 shifted left by 30 is 4 GiB, made sparse by resize_file, so it takes no room on disk.
  std::filesystem::resize_file(tmp / "huge", std::uintmax_t{4} << 30);
  for (const char* name : {"ten", "huge"}) {
    SCOPED_TRACE(name);
    try {
      // Both files are over 9 bytes: the 10-byte one is refused as well as the huge one.
      read_bytes(tmp / name, 9);
      FAIL() << "read past the limit";
    } catch (const OSError& e) {
      EXPECT_EQ(e.error_number, EFBIG);
      EXPECT_EQ(std::string(e.what()),
                "File too large: '" + (tmp / name).string() + "' holds more than 9 bytes");
    }
  }
}

}  // namespace
}  // namespace plovet::base::fsx
