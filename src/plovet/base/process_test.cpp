#include "plovet/base/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include "plovet/base/errors.hpp"
#include "support/test_support.hpp"

namespace plovet::base::process {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using plovet::testing::CwdGuard;
using plovet::testing::EnvGuard;
using plovet::testing::read_file;
using plovet::testing::TempDir;
using plovet::testing::write_file;

Result sh(const std::string& script, Options options = {}) { return run({"sh", "-c", script}, options); }

void write_program(const fs::path& path, const std::string& content, fs::perms perms = fs::perms::owner_all) {
  write_file(path, content);
  fs::permissions(path, perms);
}

// Whether process `pid` is gone or a zombie, waiting up to a few seconds for it to die.
bool process_ended(const std::string& pid) {
  for (int i = 0; i < 500; ++i) {
    std::string stat;
    try {
      stat = read_file("/proc/" + pid + "/stat");
    } catch (const std::runtime_error&) {
      return true;
    }
    size_t close_paren = stat.rfind(')');
    if (close_paren != std::string::npos && stat.substr(close_paren + 2, 1) == "Z") return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(ProcessRun, ReportsExitCodesAndSignals) {
  struct Case {
    std::string script;
    int exit_code, signal;
    bool ok;
  };
  const Case cases[] = {
      {"exit 0", 0, 0, true},
      {"exit 3", 3, 0, false},
      {"kill -TERM $$", 128 + SIGTERM, SIGTERM, false},
      {"kill -KILL $$", 128 + SIGKILL, SIGKILL, false},
  };
  for (const auto& c : cases) {
    Result r = sh(c.script);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.script;
    EXPECT_EQ(r.signal, c.signal) << c.script;
    EXPECT_EQ(r.ok(), c.ok) << c.script;
    EXPECT_FALSE(r.timed_out) << c.script;
  }
}

TEST(ProcessRun, DrainsLargeOutputOnBothStreams) {
  // Each stream far beyond a pipe's buffer, written in both orders: reading one stream to its end
  // before the other would stall the child on the full one.
  const std::string scripts[] = {
      "head -c 300000 /dev/zero | tr '\\0' o; head -c 200000 /dev/zero | tr '\\0' e >&2",
      "head -c 200000 /dev/zero | tr '\\0' e >&2; head -c 300000 /dev/zero | tr '\\0' o",
  };
  for (const auto& script : scripts) {
    Options options;
    options.timeout = 30s;  // turns a stall into a failure instead of a hung test
    Result r = sh(script, options);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, std::string(300000, 'o'));
    EXPECT_EQ(r.err, std::string(200000, 'e'));
  }
}

TEST(ProcessRun, KeepsRawBytes) {
  Result r = sh("printf 'a\\r\\nb\\000c\\377'; printf 'warn' >&2");
  EXPECT_EQ(r.out, std::string("a\r\nb\0c\xFF", 7));
  EXPECT_EQ(r.err, "warn");
}

TEST(ProcessRun, ReadsStandardInputFromTheGivenDescriptor) {
  int fd = ::memfd_create("stdin", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string text = "-first\nsecond\n";
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  Result r = run({"cat"}, {.stdin_fd = fd});
  ::close(fd);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, text);
}

TEST(ProcessRun, TellsMissingProgramFromMissingDirectory) {
  TempDir tmp;
  write_file(tmp / "plain_file", "x");
  struct Case {
    std::vector<std::string> argv;
    std::optional<fs::path> cwd;
    int error_number;
    std::string filename;
  };
  const Case cases[] = {
      {{"no-such-program-4711"}, std::nullopt, ENOENT, "no-such-program-4711"},
      {{(tmp / "missing-prog").string()}, std::nullopt, ENOENT, (tmp / "missing-prog").string()},
      {{"true"}, tmp / "missing-dir", ENOENT, (tmp / "missing-dir").string()},
      {{"true"}, tmp / "plain_file", ENOTDIR, (tmp / "plain_file").string()},
      // The program is looked for first.
      {{"no-such-program-4711"}, tmp / "missing-dir", ENOENT, "no-such-program-4711"},
  };
  for (const auto& c : cases) {
    Options options;
    options.cwd = c.cwd;
    try {
      run(c.argv, options);
      ADD_FAILURE() << c.argv[0] << " must not start";
    } catch (const OSError& e) {
      EXPECT_EQ(e.error_number, c.error_number) << c.argv[0];
      EXPECT_EQ(e.filename, c.filename) << c.argv[0];
      if (c.error_number == ENOENT) {
        EXPECT_NE(dynamic_cast<const FileNotFoundError*>(&e), nullptr);
      } else {
        EXPECT_NE(dynamic_cast<const NotADirectoryError*>(&e), nullptr);
      }
    }
  }
}

TEST(ProcessRun, RefusesWhatCannotBeExecutedAndNeverUsesAShell) {
  TempDir tmp;
  write_program(tmp / "no_exec_bit", "#!/bin/sh\necho ran\n", fs::perms::owner_read | fs::perms::owner_write);
  write_program(tmp / "no_shebang", "echo ran\n");
  EXPECT_THROW(run({(tmp / "no_exec_bit").string()}), PermissionError);
  EXPECT_THROW(run({tmp.path().string()}), PermissionError);
  try {
    run({(tmp / "no_shebang").string()});
    FAIL() << "a script without an interpreter line must not be handed to a shell";
  } catch (const OSError& e) {
    EXPECT_EQ(e.error_number, ENOEXEC);
  }
  {
    EnvGuard path("PATH", tmp.path().string());
    EXPECT_THROW(run({"no_exec_bit"}), PermissionError);
  }
  EXPECT_THROW(run({}), ValueError);
}

TEST(ProcessRun, FindsTheProgramFromTheCallersDirectory) {
  TempDir tmp;
  write_program(tmp / "bin/prog", "#!/bin/sh\necho \"ran in $(pwd)\"\n");
  fs::create_directory(tmp / "elsewhere");
  CwdGuard cwd(tmp.path());
  Options options;
  options.cwd = tmp / "elsewhere";
  const std::string expected = "ran in " + (tmp / "elsewhere").string() + "\n";

  EXPECT_EQ(run({"./bin/prog"}, options).out, expected);
  EXPECT_EQ(run({"bin/prog"}, options).out, expected);
  {
    EnvGuard path("PATH", "bin:/usr/bin:/bin");
    EXPECT_EQ(run({"prog"}, options).out, expected);
    EXPECT_EQ(find_executable("prog"), (tmp / "bin/prog").string());
  }
  {
    EnvGuard path("PATH", (tmp / "bin").string());
    EXPECT_EQ(run({"prog"}, options).out, expected);
  }
}

TEST(ProcessRun, ChildSeesOnlyTheStandardStreams) {
  // A descriptor the caller opened without close-on-exec, beside the runner's own pipes.
  int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  Result r = sh("ls /proc/$$/fd; :");
  ::close(stray);
  EXPECT_EQ(r.out, "0\n1\n2\n");
}

TEST(ProcessRun, WithoutCaptureTheChildWritesToTheCallersStreams) {
  TempDir tmp;
  std::fflush(stdout);
  std::fflush(stderr);
  int saved_out = ::dup(1), saved_err = ::dup(2);
  int file = ::open((tmp / "console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, 1);
  ::dup2(file, 2);
  Options options;
  options.capture = false;
  Result r = sh("echo to-out; echo to-err >&2; exit 4", options);
  ::dup2(saved_out, 1);
  ::dup2(saved_err, 2);
  ::close(saved_out);
  ::close(saved_err);
  ::close(file);

  EXPECT_EQ(read_file(tmp / "console"), "to-out\nto-err\n");
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(ProcessRun, TimeOutKillsTheWholeProcessGroup) {
  struct Case {
    std::string script;
    bool capture;
    bool child_killed;
  };
  const Case cases[] = {
      // A grandchild keeps the output pipe open while the child waits.
      {"sleep 100 & echo $!; wait", true, true},
      // The child is gone at once; only the grandchild holds the pipe.
      {"sleep 100 & echo $!", true, false},
      // Nothing to read: the wait itself must end.
      {"sleep 100 & echo $! > pid; wait", false, true},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    Options options;
    options.timeout = 300ms;
    options.capture = c.capture;
    options.cwd = tmp.path();
    Result r = sh(c.script, options);
    EXPECT_TRUE(r.timed_out) << c.script;
    EXPECT_FALSE(r.ok()) << c.script;
    if (c.child_killed) {
      EXPECT_EQ(r.signal, SIGKILL) << c.script;
      EXPECT_EQ(r.exit_code, 128 + SIGKILL) << c.script;
    } else {
      EXPECT_EQ(r.exit_code, 0) << c.script;
    }
    std::string grandchild = c.capture ? r.out : read_file(tmp / "pid");
    while (!grandchild.empty() && grandchild.back() == '\n') grandchild.pop_back();
    ASSERT_FALSE(grandchild.empty()) << c.script;
    EXPECT_TRUE(process_ended(grandchild)) << c.script;
  }
}

TEST(ProcessRun, TimeOutLeavesAQuickChildAlone) {
  Options options;
  options.timeout = 60s;
  Result r = sh("echo done; exit 2", options);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "done\n");
}

extern "C" void ignore_alarm(int) {}

TEST(ProcessRun, SurvivesInterruptedSystemCalls) {
  struct sigaction action {}, saved {};
  action.sa_handler = ignore_alarm;  // no SA_RESTART: blocking calls fail with EINTR
  ASSERT_EQ(::sigaction(SIGALRM, &action, &saved), 0);
  itimerval every_ms{{0, 1000}, {0, 1000}}, off{};
  ::setitimer(ITIMER_REAL, &every_ms, nullptr);

  Result plain = sh("sleep 0.2; echo done");
  Options options;
  options.timeout = 60s;
  Result timed = sh("sleep 0.2; echo done", options);

  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &saved, nullptr);
  EXPECT_EQ(plain.out, "done\n");
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(timed.out, "done\n");
  EXPECT_FALSE(timed.timed_out);
}

TEST(ProcessFindExecutable, SearchesPathAndChecksTheExecuteBit) {
  TempDir tmp;
  write_program(tmp / "tool", "#!/bin/sh\n");
  write_program(tmp / "data", "x", fs::perms::owner_read);
  fs::create_directory(tmp / "folder");
  EnvGuard path("PATH", "/nonexistent:" + tmp.path().string());
  EXPECT_EQ(find_executable("tool"), (tmp / "tool").string());
  EXPECT_EQ(find_executable("data"), std::nullopt);
  EXPECT_EQ(find_executable("folder"), std::nullopt);
  EXPECT_EQ(find_executable("missing"), std::nullopt);
  EXPECT_EQ(find_executable((tmp / "tool").string()), (tmp / "tool").string());
  EXPECT_EQ(find_executable((tmp / "data").string()), std::nullopt);
}

}  // namespace
}  // namespace plovet::base::process
