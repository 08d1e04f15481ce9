#include "plovet/base/process.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <sys/wait.h>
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

Result sh(const std::string& script, Options options = {}) {
  return run({"sh", "-c", script}, options);
}

void write_program(const fs::path& path, const std::string& content,
                   fs::perms perms = fs::perms::owner_all) {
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

// The first line of `path` once a writer has finished it, or "" when none comes within a generous
// limit (a guard against a hanging test, not a measure of speed).
std::string wait_for_line(const fs::path& path) {
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    try {
      text = read_file(path);
    } catch (const std::runtime_error&) {
    }
    size_t end = text.find('\n');
    if (end != std::string::npos) return text.substr(0, end);
    std::this_thread::sleep_for(10ms);
  }
  return "";
}

// A probe process on a new pseudo-terminal: it leads a new session and the terminal's foreground
// process group, as a program started from an interactive shell does. It runs `body`, writes what
// body returns to `report` and exits with status 0 (99 when body throws).
class TerminalProbe {
 public:
  TerminalProbe(const fs::path& report, const std::function<std::string()>& body) {
    pid_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (pid_ == 0) run_probe(report, body);
    if (pid_ < 0) ADD_FAILURE() << "forkpty failed: errno " << errno;
  }
  ~TerminalProbe() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) ::close(terminal_);
  }
  TerminalProbe(const TerminalProbe&) = delete;
  TerminalProbe& operator=(const TerminalProbe&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Writes `keys` to the terminal as if typed.
  void type(const std::string& keys) {
    ASSERT_EQ(::write(terminal_, keys.data(), keys.size()), ssize_t(keys.size()));
  }

  // The probe's wait status once it has ended; -1 when it has not ended within a generous limit
  // (a guard against a hanging test; the destructor kills such a probe).
  int wait() {
    int status = 0;
    for (int i = 0; i < 6000; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return status;
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }

 private:
  // In the probe: a plain signal state, the body, and _exit (nothing of the test's copy is torn
  // down, and no leak check runs over it).
  [[noreturn]] static void run_probe(const fs::path& report,
                                     const std::function<std::string()>& body) {
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGHUP, SIGINT, SIGTERM}) ::signal(sig, SIG_DFL);
    try {
      write_file(report, body());
    } catch (...) {
      ::_exit(99);
    }
    ::_exit(0);
  }

  pid_t pid_ = -1;
  int terminal_ = -1;
  bool ended_ = false;
};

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
  write_program(tmp / "no_exec_bit", "#!/bin/sh\necho ran\n",
                fs::perms::owner_read | fs::perms::owner_write);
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

TEST(ProcessRun, ChildReadsTheCallersTerminal) {
  // A child in a process group other than the terminal's foreground group would be stopped for
  // ever by SIGTTIN here.
  for (bool capture : {true, false}) {
    TempDir tmp;
    TerminalProbe probe(tmp / "report", [&] {
      Result r = sh("read x; echo \"got:$x\" > line", {.cwd = tmp.path(), .capture = capture});
      return std::to_string(r.exit_code);
    });
    ASSERT_TRUE(probe.started());
    probe.type("hello\n");
    int status = probe.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "capture " << capture << ": status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(tmp / "report"), "0") << capture;
    EXPECT_EQ(read_file(tmp / "line"), "got:hello\n") << capture;
  }
}

std::atomic<int> g_probe_signals{0};
extern "C" void count_probe_signal(int) { ++g_probe_signals; }

TEST(ProcessRun, InterruptEndsTheChildWithTheCaller) {
  struct Case {
    std::string name;
    bool timeout, capture;
    int signal;
    bool typed;           // Ctrl-C on the terminal, else the signal is sent to the caller alone
    bool caller_handler;  // the caller catches the signal, else it is at its default action
  };
  const Case cases[] = {
      {"Ctrl-C, no time-out", false, false, SIGINT, true, false},
      {"Ctrl-C, time-out", true, false, SIGINT, true, false},
      {"Ctrl-C, time-out, capture", true, true, SIGINT, true, false},
      {"SIGTERM to a caller with a handler, time-out", true, true, SIGTERM, false, true},
      {"SIGHUP to a caller with a handler, time-out", true, false, SIGHUP, false, true},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    TerminalProbe probe(tmp / "report", [&] {
      if (c.caller_handler) ::signal(c.signal, count_probe_signal);
      Options options{.cwd = tmp.path(), .capture = c.capture};
      if (c.timeout) options.timeout = 120s;
      Result r = sh("echo $$ > pid; exec sleep 30", options);
      struct sigaction after {};
      ::sigaction(c.signal, nullptr, &after);
      return "child:" + std::to_string(r.signal) + " caller:" + std::to_string(g_probe_signals) +
             " kept:" + std::to_string(after.sa_handler == count_probe_signal);
    });
    ASSERT_TRUE(probe.started()) << c.name;
    std::string child = wait_for_line(tmp / "pid");
    ASSERT_FALSE(child.empty()) << c.name;
    if (c.typed) {
      probe.type("\x03");
    } else {
      ::kill(probe.pid(), c.signal);
    }
    int status = probe.wait();
    if (c.caller_handler) {
      ASSERT_TRUE(WIFEXITED(status)) << c.name << ": status " << status;
      EXPECT_EQ(read_file(tmp / "report"), "child:" + std::to_string(c.signal) + " caller:1 kept:1")
          << c.name;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << c.name << ": status " << status;
      EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
    }
    bool ended = process_ended(child);
    EXPECT_TRUE(ended) << c.name;
    if (!ended) ::kill(std::stoi(child), SIGKILL);
  }
}

extern "C" void ignore_alarm(int) {}

TEST(ProcessRun, SurvivesInterruptedSystemCalls) {
  struct sigaction action {
  }, saved{};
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
