// `talmeq-ostrel daemon start|stop|status|run`: finding the repository, starting the daemon in
// the background, and asking a running one to stop or for its status.

#include "talmeq_ostrel/daemon/control.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plovet/base/pyjson.hpp"
#include "plovet/base/unique_fd.hpp"
#include "plovet/core/toolwire.hpp"
#include "plovet/core/toolwire_connect.hpp"
#include "plovet/core/toolwire_endpoint.hpp"
#include "talmeq_ostrel/daemon/daemon.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::daemon_control {

namespace {

namespace fs = std::filesystem;
using plovet::base::UniqueFd;
namespace wire = plovet::core::toolwire;
using namespace std::chrono_literals;
using plovet::base::Value;

daemon::Settings settings() {
  daemon::Settings s;
  s.root = wire::Toolwire::_find_repo_root();
  s.endpoint = wire::daemon_endpoint(s.root);
  return s;
}

// A connection to the daemon at `endpoint` when one of this user answers there.
std::optional<UniqueFd> connect(const std::string& endpoint) {
  try {
    return wire::connect_unix(endpoint, wire::deadline_after(2000ms));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// How long `stop` waits for the daemon to end.
constexpr auto kStopWait = 10s;

// True while a daemon process of `root` lives (starting, serving or ending): it holds the
// daemon's lock file.
bool daemon_lock_held(const fs::path& root) {
  UniqueFd fd(::open(daemon::lock_file(root).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  return fd && ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// The program file of process `pid`, "" when it cannot be read.
std::string program_of(pid_t pid) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  std::string text = ec ? "" : exe.string();
  // A program file replaced (say, rebuilt) while the process runs.
  if (text.ends_with(" (deleted)")) text.resize(text.size() - 10);
  return text;
}

// Asks the peer on `fd` who it is (daemon::IDENTIFY_METHOD) and returns the result member,
// null when the reply has none.
Value identify(int fd) {
  std::string request =
      R"({"jsonrpc": "2.0", "id": 1, "method": ")" + std::string(daemon::IDENTIFY_METHOD) + R"("})";
  wire::write_frame(fd, request, wire::deadline_after(5000ms));
  Value reply = plovet::base::pyjson::loads(wire::read_frame(fd, 65536, 5000ms, "reply"));
  if (!reply.is_object() || !reply.contains("result") || !reply["result"].is_object()) return {};
  return reply["result"];
}

// The process serving the connection `fd`, as a pidfd, once it is proven to be the
// talmeq-ostrel daemon of `s.root`: the socket's peer (SO_PEERCRED) is of this user, the process
// names the same pid and this root in its own reply, and its program is a talmeq-ostrel. nullopt
// with `why` set otherwise; nothing is signalled either way.
std::optional<UniqueFd> prove_daemon(int fd, const daemon::Settings& s, std::string& why) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid() ||
      cred.pid <= 0) {
    why = "its peer credentials cannot be read or are not of this user";
    return std::nullopt;
  }
  Value who;
  try {
    who = identify(fd);
  } catch (const std::exception& e) {
    why = std::string("it did not say who it is: ") + e.what();
    return std::nullopt;
  }
  long long pid = who.is_object() ? who.value("pid", -1LL) : -1;
  if (pid != cred.pid) {
    why = "its reply names pid " + std::to_string(pid) + ", its socket's peer is pid " +
          std::to_string(cred.pid);
    return std::nullopt;
  }
  if (who.value("root", "") != s.root.string()) {
    why = "it serves " + who.value("root", std::string("another folder"));
    return std::nullopt;
  }
  // Held from here on: a signal through it reaches this process or none, never a later one that
  // got the same pid.
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, cred.pid, 0)));
  if (!pidfd) {
    why = std::string("cannot open process ") + std::to_string(pid) + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string program = program_of(cred.pid);
  if (fs::path(program).filename() != "talmeq-ostrel") {
    why = "process " + std::to_string(pid) + " runs " + (program.empty() ? "?" : program);
    return std::nullopt;
  }
  return pidfd;
}

// Waits up to `timeout` for the process of `pidfd` to end; true once it has.
bool wait_for_exit(int pidfd, std::chrono::milliseconds timeout) {
  auto deadline = wire::deadline_after(timeout);
  while (true) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - wire::Clock::now());
    pollfd p{pidfd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Points the daemon's standard streams away from the terminal and from the starter's pipes.
void detach_streams(const fs::path& root) {
  int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  fs::path log = store::index_dir(root) / "daemon.log";
  int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  ::dup2(null_fd, STDIN_FILENO);
  ::dup2(null_fd, STDOUT_FILENO);
  ::dup2(log_fd >= 0 ? log_fd : null_fd, STDERR_FILENO);
  if (log_fd >= 0) ::close(log_fd);
  ::close(null_fd);
}

// Closes the descriptors in [first, last] but `keep`, and returns whether it could; the kernel
// closes them at once (close_range, Linux 5.9 and later).
bool close_range_but(unsigned first, unsigned last, unsigned keep) {
#ifdef SYS_close_range
  auto close_all = [](unsigned from, unsigned to) {
    return from > to || ::syscall(SYS_close_range, from, to, 0) == 0;
  };
  if (keep < first || keep > last) return close_all(first, last);
  return (keep == first || close_all(first, keep - 1)) &&
         (keep == last || close_all(keep + 1, last));
#else
  return false;
#endif
}

// Closes every descriptor above 2 but `keep`, so that the daemon holds nothing the program that
// started it passed on (a pipe whose end that program waits for would stay open until the
// daemon ends). Without close_range, each descriptor /proc/self/fd names is closed, or without
// /proc every number up to the descriptor limit.
void close_inherited(int keep) {
  const auto kept = static_cast<unsigned>(keep);
  if (close_range_but(3, ~0U, kept)) return;
  std::vector<int> open_fds;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* e = ::readdir(dir))
      if (int fd = std::atoi(e->d_name); fd > 2 && fd != keep && fd != ::dirfd(dir))
        open_fds.push_back(fd);
    ::closedir(dir);
  } else {
    for (long fd = 3; fd < std::min(::sysconf(_SC_OPEN_MAX), 65536L); ++fd)
      if (fd != keep) open_fds.push_back(static_cast<int>(fd));
  }
  for (int fd : open_fds) ::close(fd);
}

// In the detached grandchild: serve, reporting "R" (ready) or "E<message>" through `report`.
[[noreturn]] void run_detached(const daemon::Settings& s, int report) {
  ::setsid();
  if (::fork() != 0) ::_exit(0);  // the session leader goes; the daemon can never get a terminal
  close_inherited(report);
  int code = 0;
  try {
    // The folder for the log. The index itself is opened only once this start holds the
    // daemon's lock (serve): starts that race each other must not open it as writers meanwhile,
    // while the winner may be putting a new index in its place.
    store::make_index_dir(s.root);
    store::refuse_tracked_index_dir(s.root);
    detach_streams(s.root);
    daemon::serve(s, [report] {
      [[maybe_unused]] ssize_t n = ::write(report, "R", 1);
      ::close(report);
    });
  } catch (const daemon::AlreadyRunning& e) {
    std::string message = std::string("A") + e.what();
    [[maybe_unused]] ssize_t n = ::write(report, message.data(), message.size());
  } catch (const std::exception& e) {
    std::string message = std::string("E") + e.what();
    [[maybe_unused]] ssize_t n = ::write(report, message.data(), message.size());
    code = 1;
  }
  ::_exit(code);
}

// What the detached daemon reported: "R", or "E" and its message, or "A" and its message when
// another daemon of the root runs or is starting, or "" when it died silently.
std::string read_report(int fd) {
  std::string text;
  char buf[4096];
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 15 * 60 * 1000) <= 0) break;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text == "R") break;
  }
  return text;
}

// How long a start that found another daemon starting waits for it to accept connections.
constexpr auto kOtherStartWait = 15min;

// Waits while another daemon of `s.root` starts: true once it accepts connections, false when it
// ended first or did not get there in kOtherStartWait.
bool other_daemon_answers(const daemon::Settings& s) {
  auto deadline = wire::deadline_after(kOtherStartWait);
  while (wire::Clock::now() < deadline) {
    if (connect(s.endpoint)) return true;
    if (!daemon_lock_held(s.root)) return static_cast<bool>(connect(s.endpoint));
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

int already_running(const daemon::Settings& s) {
  std::cout << "talmeq-ostrel daemon already running at " << s.endpoint << "\n";
  return 0;
}

}  // namespace

int start() {
  daemon::Settings s = settings();
  if (connect(s.endpoint)) return already_running(s);
  // A writer that holds the index makes the start wait when there is no index to serve yet.
  if (std::optional<indexer::LockHolder> holder = indexer::lock_holder(s.root))
    std::cerr << "Note: " << holder->text
              << "; the daemon serves the index as it stands, or waits for that process when "
                 "there is none yet\n";
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe");
  UniqueFd read_end(fds[0]), write_end(fds[1]);
  std::cout.flush();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("cannot fork: ") + std::strerror(errno));
  if (pid == 0) {
    read_end.reset();
    run_detached(s, write_end.release());
  }
  write_end.reset();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::string report = read_report(read_end.get());
  if (report == "R") {
    std::cout << "talmeq-ostrel daemon started at " << s.endpoint << "\n";
    return 0;
  }
  // Another start won the race: the same outcome as finding its daemon running.
  if (report.starts_with("A") && other_daemon_answers(s)) return already_running(s);
  std::string message = report.starts_with("E") || report.starts_with("A")
                            ? report.substr(1)
                            : "the daemon ended during start-up";
  std::cerr << "Error: " << message << "\n";
  return 1;
}

int stop() {
  daemon::Settings s = settings();
  auto fd = connect(s.endpoint);
  if (!fd) {
    if (daemon_lock_held(s.root)) {
      std::cout << "talmeq-ostrel daemon of " << s.root.string()
                << " does not answer but has not ended yet (starting or still ending)\n";
      return 1;
    }
    std::cout << "talmeq-ostrel daemon not running\n";
    return 0;
  }
  std::string why;
  std::optional<UniqueFd> pidfd = prove_daemon(fd->get(), s, why);
  fd->reset();
  if (!pidfd) {
    std::cerr << "Error: what listens at " << s.endpoint
              << " is not this repository's talmeq-ostrel daemon (" << why
              << "); it was not signalled\n";
    return 1;
  }
  if (::syscall(SYS_pidfd_send_signal, pidfd->get(), SIGTERM, nullptr, 0) != 0 && errno != ESRCH)
    throw std::runtime_error(std::string("cannot stop the daemon: ") + std::strerror(errno));
  if (!wait_for_exit(pidfd->get(), kStopWait)) {
    std::cout << "talmeq-ostrel daemon is still ending after "
              << std::chrono::duration_cast<std::chrono::seconds>(kStopWait).count() << " s\n";
    return 1;
  }
  std::cout << "talmeq-ostrel daemon stopped\n";
  return 0;
}

int status() {
  daemon::Settings s = settings();
  if (!connect(s.endpoint)) {
    std::cout << "talmeq-ostrel daemon not running (" << s.endpoint << ")\n";
    return 1;
  }
  wire::Toolwire client(s.root);
  auto answer = client.call_tool("index_status");
  std::cout << "talmeq-ostrel daemon running at " << s.endpoint << ": "
            << answer.value("status", "unknown") << ", " << answer.value("files_indexed", 0)
            << " files, " << answer.value("symbols_indexed", 0) << " symbols\n";
  return 0;
}

int run() {
  daemon::Settings s = settings();
  try {
    daemon::serve(
        s, [&] { std::cout << "talmeq-ostrel daemon listening at " << s.endpoint << std::endl; });
  } catch (const daemon::DaemonError& e) {
    std::cerr << "Error: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace talmeq_ostrel::daemon_control
