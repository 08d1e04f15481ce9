// `talmeq-ostrel daemon stop` through the built executable: it returns once the daemon's process
// has ended, also from the middle of a long refresh, and never signals a process that is not this
// repository's daemon.

#include <csignal>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>

#include "fakes/slow_ctags.hpp"
#include "plovet/base/unique_fd.hpp"
#include "plovet/core/toolwire_connect.hpp"
#include "plovet/core/toolwire_endpoint.hpp"
#include "plovet/core/toolwire_frame.hpp"
#include "support/daemon_peer.hpp"
#include "support/ostrel_fixture.hpp"

namespace talmeq_ostrel {
namespace {

namespace fs = std::filesystem;
namespace wire = plovet::core::toolwire;
using namespace std::chrono_literals;
using plovet::base::UniqueFd;
using plovet::testing::daemon_process;
using plovet::testing::run_ostrel;
using plovet::testing::TempDir;

// True when the process of `pidfd` has ended (whether or not it was reaped).
bool has_ended(int pidfd) {
  pollfd p{pidfd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

TEST(DaemonStop, ReturnsOnlyOnceTheDaemonBusyInALongRefreshHasEnded) {
  TempDir dir;
  plovet::testing::init_repo(dir.path());
  for (int i = 0; i < 300; ++i)
    plovet::testing::write_file(dir / ("m" + std::to_string(i) + ".py"), "def f():\n    pass\n");
  plovet::testing::SlowCtags ctags(4);
  plovet::testing::EnvGuard path("PATH", ctags.dir().string() + ":" + std::getenv("PATH"));
  auto start = run_ostrel(dir.path(), {"daemon", "start"});
  ASSERT_EQ(start.exit_code, 0) << start.err;
  std::string endpoint = wire::daemon_endpoint(dir.path());
  UniqueFd process = daemon_process(endpoint);
  ASSERT_TRUE(process);

  // Every file changes, and each ctags batch of the refresh that follows takes its time.
  ctags.open_gate();
  for (int i = 0; i < 300; ++i)
    plovet::testing::write_file(dir / ("m" + std::to_string(i) + ".py"), "def g():\n    pass\n");
  ASSERT_TRUE(ctags.wait_started());

  auto stop = run_ostrel(dir.path(), {"daemon", "stop"});
  EXPECT_EQ(stop.exit_code, 0) << stop.out << stop.err;
  EXPECT_NE(stop.out.find("stopped"), std::string::npos) << stop.out;
  EXPECT_TRUE(has_ended(process.get())) << "\"stopped\" was printed while the daemon still ran";
  EXPECT_FALSE(fs::exists(endpoint));
  EXPECT_EQ(run_ostrel(dir.path(), {"daemon", "status"}).exit_code, 1);
  if (!has_ended(process.get()))
    ::syscall(SYS_pidfd_send_signal, process.get(), SIGKILL, nullptr, 0);
}

// What a foreign listener at the endpoint says when asked who it is.
enum class Claim { own_pid, another_pid, nothing };

// A process listening at `endpoint` that answers each request frame as `claim` says, until it is
// killed. Returns its pid.
pid_t foreign_listener(const std::string& endpoint, const fs::path& root, Claim claim,
                       pid_t other) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, endpoint.c_str());
  ::umask(077);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0)
    ::_exit(3);
  std::string reply = R"({"jsonrpc": "2.0", "id": 1, "result": {"pid": )" +
                      std::to_string(claim == Claim::own_pid ? ::getpid() : other) +
                      R"(, "root": ")" + root.string() + R"("}})";
  while (true) {
    UniqueFd conn(::accept(fd, nullptr, nullptr));
    try {
      wire::read_frame(conn.get(), 1 << 20, 5000ms);
      if (claim != Claim::nothing)
        wire::write_frame(conn.get(), reply, wire::deadline_after(5000ms));
    } catch (const std::exception&) {
    }
  }
}

TEST(DaemonStop, NeverSignalsAForeignListenerAtTheEndpoint) {
  for (Claim claim : {Claim::own_pid, Claim::another_pid, Claim::nothing}) {
    SCOPED_TRACE(static_cast<int>(claim));
    TempDir dir;
    plovet::testing::init_repo(dir.path());
    std::string endpoint = wire::daemon_endpoint(dir.path());
    pid_t bystander = ::fork();  // the process another listener might name
    if (bystander == 0) {
      ::pause();
      ::_exit(0);
    }
    pid_t listener = foreign_listener(endpoint, dir.path(), claim, bystander);
    for (int i = 0; i < 100 && !fs::exists(endpoint); ++i) std::this_thread::sleep_for(50ms);

    auto stop = run_ostrel(dir.path(), {"daemon", "stop"});
    EXPECT_EQ(stop.exit_code, 1) << stop.out;
    EXPECT_NE(stop.err.find("not signalled"), std::string::npos) << stop.err;
    int status = 0;
    EXPECT_EQ(::waitpid(listener, &status, WNOHANG), 0) << "the listener was signalled";
    EXPECT_EQ(::waitpid(bystander, &status, WNOHANG), 0) << "the process it named was signalled";
    for (pid_t pid : {listener, bystander}) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    fs::remove(endpoint);
  }
}

}  // namespace
}  // namespace talmeq_ostrel
