/*
 * Starts, stops, reports on and runs in the foreground the repository's daemon, which is found
 * through the endpoint derived from the repository root. start forks a child that calls setsid and
 * forks again, so the serving grandchild has no terminal. That grandchild reports readiness or an
 * error through a pipe, which the parent reads after reaping the child. stop finds the serving
 * process through the connected socket's peer credentials, sends it SIGTERM and waits for the
 * endpoint file to vanish. status asks the running daemon for index_status, and run serves in this
 * process.
 */
#include "talmeq_ostrel/daemon_control.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plovet/base/unique_fd.hpp"
#include "plovet/core/toolwire.hpp"
#include "plovet/core/toolwire_connect.hpp"
#include "plovet/core/toolwire_endpoint.hpp"
#include "talmeq_ostrel/daemon.hpp"
#include "talmeq_ostrel/store.hpp"

namespace talmeq_ostrel::daemon_control {

namespace {

namespace fs = std::filesystem;
using plovet::base::UniqueFd;
namespace wire = plovet::core::toolwire;
using namespace std::chrono_literals;

// The root comes from the client's repository-root lookup and the endpoint is derived from it;
// every other setting keeps its default.
daemon::Settings settings() {
  daemon::Settings s;
  s.root = wire::Toolwire::_find_repo_root();
  s.endpoint = wire::daemon_endpoint(s.root);
  return s;
}

// A connection to the daemon at `endpoint` when one of this user answers there.
std::optional<UniqueFd> connect(const std::string& endpoint) {
  // Any failure to connect, including the 2-second deadline, reads as "not running". No request is
  // sent here, so whatever accepts the connection counts as an answer.
  try {
    return wire::connect_unix(endpoint, wire::deadline_after(2000ms));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Points the daemon's standard streams away from the terminal and from the starter's pipes.
void detach_streams(const fs::path& root) {
  // Both descriptors are opened before any dup2, so stderr can fall back to /dev/null when the log
  // cannot be opened, for example when daemon.log is a symlink and O_NOFOLLOW refuses it.
  int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  fs::path log = store::index_dir(root) / "daemon.log";
  int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  ::dup2(null_fd, STDIN_FILENO);
  ::dup2(null_fd, STDOUT_FILENO);
  ::dup2(log_fd >= 0 ? log_fd : null_fd, STDERR_FILENO);
  // dup2 leaves copies on descriptors 0 to 2 without close-on-exec, so the originals can be
  // closed.
  if (log_fd >= 0) ::close(log_fd);
  ::close(null_fd);
}

// In the detached grandchild: serve, reporting "R" (ready) or "E<message>" through `report`.
[[noreturn]] void run_detached(const daemon::Settings& s, int report) {
  ::setsid();
  if (::fork() != 0) ::_exit(0);  // the session leader goes; the daemon can never get a terminal
  int code = 0;
  // An exception from opening, detaching or serving reaches the starter as "E" plus its message,
  // and the process then exits with 1.
  try {
    store::Db::open(s.root, true);  // the folder for the log
    detach_streams(s.root);
    // The callback runs once serving is ready. Writing "R" and closing the pipe lets the starter's
    // read_report return while serve goes on.
    daemon::serve(s, [report] {
      [[maybe_unused]] ssize_t n = ::write(report, "R", 1);
      ::close(report);
    });
  } catch (const std::exception& e) {
    std::string message = std::string("E") + e.what();
    [[maybe_unused]] ssize_t n = ::write(report, message.data(), message.size());
    code = 1;
  }
  ::_exit(code);
}

// What the detached daemon reported: "R", or "E" and its message, or "" when it died silently.
std::string read_report(int fd) {
  // Reads until the text is exactly "R", until end of file (every write end is closed), until a
  // read error, or until 15 minutes pass with no data. An "E…" report therefore ends at end of
  // file, when the grandchild exits.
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

}  // namespace

int start() {
  daemon::Settings s = settings();
  if (connect(s.endpoint)) {
    std::cout << "talmeq-ostrel daemon already running at " << s.endpoint << "\n";
    return 0;
  }
  // The pipe is close-on-exec. Only the grandchild keeps the write end, because the parent drops
  // its copy below; end of file then tells the parent that the daemon side closed the pipe or
  // died.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe");
  UniqueFd read_end(fds[0]), write_end(fds[1]);
  // Flushing before fork keeps buffered output from being printed a second time by the child.
  std::cout.flush();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("cannot fork: ") + std::strerror(errno));
  if (pid == 0) {
    read_end.reset();
    run_detached(s, write_end.release());
  }
  write_end.reset();
  // Reaps the intermediate child, which exits right after its own fork, retrying on EINTR.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::string report = read_report(read_end.get());
  if (report == "R") {
    std::cout << "talmeq-ostrel daemon started at " << s.endpoint << "\n";
    return 0;
  }
  // An empty report, or any report that does not begin with "E", means the daemon side ended
  // without a word.
  std::string message =
      report.starts_with("E") ? report.substr(1) : "the daemon ended during start-up";
  std::cerr << "Error: " << message << "\n";
  return 1;
}

int stop() {
  daemon::Settings s = settings();
  auto fd = connect(s.endpoint);
  if (!fd) {
    std::cout << "talmeq-ostrel daemon not running\n";
    return 0;
  }
  ucred cred{};
  socklen_t len = sizeof cred;
  // The peer credentials name the process at the other end of the socket. It must run as this
  // effective user and have a positive pid before it is signalled; otherwise stop throws without
  // sending any signal.
  if (::getsockopt(fd->get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
      cred.uid != ::geteuid() || cred.pid <= 0)
    throw std::runtime_error("cannot tell which process serves " + s.endpoint);
  // The connection is closed before the signal is sent.
  fd->reset();
  if (::kill(cred.pid, SIGTERM) != 0)
    throw std::runtime_error(std::string("cannot stop the daemon: ") + std::strerror(errno));
  // Waits at most 400 × 25 ms = 10 s for the endpoint file to disappear, then prints "stopped"
  // whether or not it did.
  for (int i = 0; i < 400 && ::access(s.endpoint.c_str(), F_OK) == 0; ++i)
    std::this_thread::sleep_for(25ms);
  std::cout << "talmeq-ostrel daemon stopped\n";
  return 0;
}

int status() {
  daemon::Settings s = settings();
  // No answer gives exit code 1, unlike stop, which returns 0 when no daemon is running.
  if (!connect(s.endpoint)) {
    std::cout << "talmeq-ostrel daemon not running (" << s.endpoint << ")\n";
    return 1;
  }
  wire::Toolwire client(s.root);
  auto answer = client.call_tool("index_status");
  // Fields missing from the answer print as "unknown" and 0.
  std::cout << "talmeq-ostrel daemon running at " << s.endpoint << ": "
            << answer.value("status", "unknown") << ", " << answer.value("files_indexed", 0)
            << " files, " << answer.value("symbols_indexed", 0) << " symbols\n";
  return 0;
}

int run() {
  daemon::Settings s = settings();
  try {
    // std::endl flushes the listening line at once. Only DaemonError becomes exit code 1; any
    // other exception propagates to the caller.
    daemon::serve(
        s, [&] { std::cout << "talmeq-ostrel daemon listening at " << s.endpoint << std::endl; });
  } catch (const daemon::DaemonError& e) {
    std::cerr << "Error: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace talmeq_ostrel::daemon_control
