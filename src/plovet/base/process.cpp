#include "plovet/base/process.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/signal_relay.hpp"

namespace plovet::base::process {

namespace {

using Clock = std::chrono::steady_clock;

// The search path when PATH is unset, as the C library's exec functions use it.
constexpr const char* kDefaultPath = "/bin:/usr/bin";

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read_end;
  Fd write_end;
};

// A close-on-exec pipe whose ends are both above 2, so moving them onto the standard streams in
// the child never overwrites one of them (the caller may have closed its own standard streams).
void open_pipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) raise_os_error(errno);
  for (int& fd : fds) {
    if (fd > 2) continue;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int error_number = errno;
    ::close(fd);
    fd = moved;
    if (moved < 0) {
      for (int other : fds)
        if (other >= 0) ::close(other);
      raise_os_error(error_number);
    }
  }
  pipe.read_end.reset(fds[0]);
  pipe.write_end.reset(fds[1]);
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  return fsx::current_dir() + "/" + path;
}

enum class Lookup { found, not_found, not_executable };

// Searches PATH for `program` (which holds no "/"). An empty entry stands for the current
// directory. Like exec, a candidate that is a file without execute permission is remembered, so
// that a program that is there but cannot be run is told from one that is missing.
Lookup search_path(const std::string& program, std::string& found) {
  const char* env = std::getenv("PATH");
  std::string search = env ? env : kDefaultPath;
  bool saw_unexecutable = false;
  size_t start = 0;
  while (start <= search.size()) {
    size_t end = search.find(':', start);
    if (end == std::string::npos) end = search.size();
    std::string dir = search.substr(start, end - start);
    start = end + 1;
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::access(candidate.c_str(), X_OK) == 0) {
      found = absolute(candidate);
      return Lookup::found;
    }
    saw_unexecutable = true;
  }
  return saw_unexecutable ? Lookup::not_executable : Lookup::not_found;
}

// The absolute path the child executes. Throws FileNotFoundError or PermissionError naming the
// program when the PATH search fails.
std::string program_path(const std::string& program) {
  if (program.find('/') != std::string::npos) return absolute(program);
  std::string found;
  switch (search_path(program, found)) {
    case Lookup::found: return found;
    case Lookup::not_executable: raise_os_error(EACCES, program);
    case Lookup::not_found: break;
  }
  raise_os_error(ENOENT, program);
}

// What the child is started with.
struct ChildPlan {
  const char* path;
  char* const* argv;
  const char* cwd;  // nullptr: stay in the caller's directory
  int in_fd;        // -1: the caller's standard input
  int out_fd;       // -1: no capture
  int err_fd;
  bool own_group;
};

// The error a failed start stands for: the working directory's when it cannot be entered (told
// apart from a failed exec by looking at the directory again), else the program's.
[[noreturn]] void raise_start_error(int error_number, const ChildPlan& plan,
                                    const std::string& program) {
  if (plan.cwd) {
    struct stat st {};
    if (::stat(plan.cwd, &st) != 0) raise_os_error(errno, plan.cwd);
    if (!S_ISDIR(st.st_mode)) raise_os_error(ENOTDIR, plan.cwd);
    if (::access(plan.cwd, X_OK) != 0) raise_os_error(errno, plan.cwd);
  }
  raise_os_error(error_number, program);
}

// Starts the child with posix_spawn, which shares the caller's memory until exec instead of
// copying it as fork does: starting a child costs the same however large the caller has grown,
// and the caller's other threads take no copy-on-write faults meanwhile. The child gets the
// calling thread's signal mask, SIGPIPE at its default action, every caught signal at its default
// action (as exec leaves them), its standard streams and no descriptor beyond 0-2. Returns the
// child's id; throws the OSError of a failed start (see raise_start_error).
pid_t start_child(const ChildPlan& plan, const std::string& program) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (int rc = ::posix_spawn_file_actions_init(&actions); rc != 0) raise_os_error(rc);
  if (int rc = ::posix_spawnattr_init(&attr); rc != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    raise_os_error(rc);
  }
  int rc = 0;
  auto step = [&rc](int result) {
    if (rc == 0) rc = result;
  };
  if (plan.in_fd >= 0) step(::posix_spawn_file_actions_adddup2(&actions, plan.in_fd, 0));
  if (plan.out_fd >= 0) {
    step(::posix_spawn_file_actions_adddup2(&actions, plan.out_fd, 1));
    step(::posix_spawn_file_actions_adddup2(&actions, plan.err_fd, 2));
  }
  // Descriptors the caller opened without close-on-exec stay with the caller.
  step(::posix_spawn_file_actions_addclosefrom_np(&actions, 3));
  if (plan.cwd) step(::posix_spawn_file_actions_addchdir_np(&actions, plan.cwd));

  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t mask, to_default;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  ::sigemptyset(&to_default);
  ::sigaddset(&to_default, SIGPIPE);
  step(::posix_spawnattr_setsigmask(&attr, &mask));
  step(::posix_spawnattr_setsigdefault(&attr, &to_default));
  if (plan.own_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    step(::posix_spawnattr_setpgroup(&attr, 0));
  }
  step(::posix_spawnattr_setflags(&attr, flags));

  pid_t pid = -1;
  bool prepared = rc == 0;
  if (prepared) rc = ::posix_spawn(&pid, plan.path, &actions, &attr, plan.argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  if (!prepared) raise_os_error(rc);
  if (rc != 0) raise_start_error(rc, plan, program);
  return pid;
}

int wait_blocking(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) raise_os_error(errno);
  }
  return status;
}

// A started child as the waiting code sees it.
struct Child {
  pid_t pid;
  bool own_group;  // then `pid` also names the child's process group
  std::optional<Clock::time_point> deadline;
  signal_relay::Relay* relay;  // set for a child in its own group
};

// Ends the child, and its whole group when it has one. The child must not be reaped yet.
void kill_child(const Child& child) { ::kill(child.own_group ? -child.pid : child.pid, SIGKILL); }

// Sends the child's group the signals the caller caught since the last call. Called only while
// the child is not reaped, so the group id cannot name another group.
void pass_on_signals(const Child& child) {
  if (child.relay) child.relay->pass_on(child.pid);
}

// While a relay is active, waits are cut into pauses of at most this length: a signal caught by
// another thread, or just before a pause began, does not cut a pause short, yet goes on soon.
constexpr int kRelayPeriodMs = 50;

// How long to block in poll: until the deadline (-1: none), and no longer than the relay period.
int poll_timeout_ms(const Child& child) {
  long long ms = -1;
  if (child.deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*child.deadline - Clock::now());
    ms = std::clamp<long long>(left.count(), 0, INT_MAX);
  }
  if (child.relay && (ms < 0 || ms > kRelayPeriodMs)) ms = kRelayPeriodMs;
  return static_cast<int>(ms);
}

// Waits for the child until its deadline; false when it is still running then.
bool wait_until(const Child& child, int& status) {
  int delay_ms = 1;
  while (true) {
    pid_t done = ::waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid) return true;
    if (done < 0 && errno != EINTR) raise_os_error(errno);
    pass_on_signals(child);
    if (Clock::now() >= *child.deadline) return false;
    // A pause that a caught signal cuts short.
    ::poll(nullptr, 0, std::min(delay_ms, poll_timeout_ms(child)));
    delay_ms = std::min(delay_ms * 2, kRelayPeriodMs);
  }
}

// Reads both pipes until both reach end of file, or until the deadline passes (then false).
bool drain(Pipe& out, Pipe& err, Result& result, const Child& child) {
  struct Stream {
    Fd& fd;
    std::string& sink;
  };
  Stream streams[] = {{out.read_end, result.out}, {err.read_end, result.err}};
  char buf[65536];
  while (out.read_end.get() >= 0 || err.read_end.get() >= 0) {
    pollfd fds[2];
    for (int i = 0; i < 2; ++i) fds[i] = {streams[i].fd.get(), POLLIN, 0};  // fd -1 is skipped
    int ready = ::poll(fds, 2, poll_timeout_ms(child));
    if (ready < 0 && errno != EINTR) raise_os_error(errno);
    pass_on_signals(child);
    if (ready <= 0) {
      if (child.deadline && Clock::now() >= *child.deadline) return false;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) raise_os_error(errno);
      if (n == 0)
        streams[i].fd.reset();
      else
        streams[i].sink.append(buf, static_cast<size_t>(n));
    }
  }
  return true;
}

void fill_status(int status, Result& result) {
  if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
    result.exit_code = 128 + result.signal;
  } else {
    result.exit_code = WEXITSTATUS(status);
  }
}

}  // namespace

std::optional<std::string> find_executable(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    struct stat st {};
    bool runnable = ::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                    ::access(program.c_str(), X_OK) == 0;
    return runnable ? std::optional<std::string>(program) : std::nullopt;
  }
  std::string found;
  if (search_path(program, found) == Lookup::found) return found;
  return std::nullopt;
}

Result run(const std::vector<std::string>& argv, const Options& options) {
  if (argv.empty()) throw ValueError("empty argument list");
  for (const auto& arg : argv)
    if (arg.find('\0') != std::string::npos) throw ValueError("embedded null byte");
  std::string cwd = options.cwd ? options.cwd->native() : std::string();
  if (cwd.find('\0') != std::string::npos) throw ValueError("embedded null byte");

  const std::string path = program_path(argv[0]);
  std::vector<char*> child_argv;
  for (const auto& arg : argv) child_argv.push_back(const_cast<char*>(arg.c_str()));
  child_argv.push_back(nullptr);

  Pipe out, err;
  if (options.capture) {
    open_pipe(out);
    open_pipe(err);
  }

  // Only a run with a time-out needs a group of its own, to kill what the child started; the
  // group is outside the terminal's foreground group, so the caller's signals are relayed to it.
  // The relay lives until the child is reaped, and is made before the start so no signal is
  // missed.
  const bool own_group = options.timeout.has_value();
  std::optional<signal_relay::Relay> relay;
  if (own_group) relay.emplace();

  ChildPlan plan{path.c_str(),
                 child_argv.data(),
                 options.cwd ? cwd.c_str() : nullptr,
                 options.stdin_fd.value_or(-1),
                 out.write_end.get(),
                 err.write_end.get(),
                 own_group};
  Child child{start_child(plan, argv[0]), own_group, std::nullopt, relay ? &*relay : nullptr};
  out.write_end.reset();
  err.write_end.reset();

  if (options.timeout) child.deadline = Clock::now() + *options.timeout;

  Result result;
  bool in_time = true;
  try {
    if (options.capture) in_time = drain(out, err, result, child);
  } catch (...) {
    // Reading failed: leave no child behind.
    kill_child(child);
    wait_blocking(child.pid);
    throw;
  }
  int status = 0;
  if (in_time && child.deadline) in_time = wait_until(child, status);
  if (!in_time) {
    kill_child(child);
    result.timed_out = true;
  }
  if (!child.deadline || !in_time) status = wait_blocking(child.pid);
  fill_status(status, result);
  return result;
}

}  // namespace plovet::base::process
