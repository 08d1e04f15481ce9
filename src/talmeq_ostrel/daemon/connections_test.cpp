// The daemon's connection cap and its refusals, over real sockets: a daemon started through the
// built executable (or served by a thread of the test, with a shorter request time-out), clients
// that churn, idle clients that hold their connections, and a request too large to be read.

#include "talmeq_ostrel/daemon/connections.hpp"
#include "talmeq_ostrel/daemon/daemon.hpp"

#include <atomic>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>

#include "plovet/base/pyjson.hpp"
#include "plovet/core/census.hpp"
#include "plovet/core/ostrel_discovery.hpp"
#include "plovet/core/toolwire.hpp"
#include "plovet/core/toolwire_connect.hpp"
#include "plovet/core/toolwire_endpoint.hpp"
#include "support/daemon_thread.hpp"
#include "support/ostrel_fixture.hpp"

namespace talmeq_ostrel::daemon {
namespace {

namespace wire = plovet::core::toolwire;
using namespace std::chrono_literals;
using plovet::testing::TempDir;

class DaemonConnections : public ::testing::Test {
 protected:
  void SetUp() override {
    plovet::testing::make_ostrel_fixture(dir_.path());
    endpoint_ = wire::daemon_endpoint(dir_.path());
  }
  UniqueFd connect() { return wire::connect_unix(endpoint_, wire::deadline_after(10000ms)); }
  TempDir dir_;
  std::string endpoint_;
};

// A daemon at its connection cap is busy, not absent: the probe says so, enumerate says so, and
// a discovery object in "auto" mode says so as it takes the command line.
TEST_F(DaemonConnections, ADaemonAtItsCapIsCalledBusyNotAbsent) {
  Settings settings;
  settings.root = dir_.path();
  settings.max_connections = 1;
  settings.request_timeout = 60000ms;
  plovet::testing::DaemonThread daemon(settings);
  UniqueFd idle = connect();  // served, and holding the one connection without a request
  wire::Toolwire client(dir_.path());
  // The idle client may not be served yet when the probe comes: until it is, the probe is served.
  wire::DaemonProbe found = wire::DaemonProbe::running;
  for (int i = 0; i < 600 && found == wire::DaemonProbe::running; ++i) {
    found = client.probe_daemon();
    if (found == wire::DaemonProbe::running) std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(found, wire::DaemonProbe::busy);
  EXPECT_EQ(plovet::core::census::enumerate_index(dir_.path())["error"],
            plovet::core::census::DAEMON_BUSY_FAILURE);
  std::ostringstream notice;
  plovet::core::ostrel_discovery::set_auto_fallback_notice_stream(&notice);
  plovet::core::ostrel_discovery::OstrelDiscovery discovery(dir_.path(), 60, "auto");
  EXPECT_FALSE(discovery._should_use_mcp());
  plovet::core::ostrel_discovery::set_auto_fallback_notice_stream(nullptr);
  EXPECT_EQ(notice.str(), std::string(plovet::core::ostrel_discovery::AUTO_BUSY_NOTICE) + "\n");
}

TEST_F(DaemonConnections, HoldsTheCapAfterChurnAndTurnsTheRestAwayWithABusyReply) {
  // Served in the test's process, so that the idle clients it serves are cut off after 3 s rather
  // than the 10 s of a daemon started from the command line.
  Settings settings;
  settings.root = dir_.path();
  settings.request_timeout = 3000ms;
  plovet::testing::DaemonThread daemon(settings);
  // Clients that connect and leave at once, many at a time: the daemon sees connections end while
  // it accepts new ones.
  std::vector<std::thread> churn;
  for (int t = 0; t < 16; ++t)
    churn.emplace_back([this] {
      for (int i = 0; i < 100; ++i) {
        try {
          connect();
        } catch (const std::exception&) {
          // A refusal is no concern of this phase.
        }
      }
    });
  for (auto& t : churn) t.join();

  // Then more idle clients than the cap, each holding its connection without a request: more
  // than the cap served and the cap waiting to be turned away together.
  constexpr int kClients = 200, kCap = 64;
  std::vector<UniqueFd> idle;
  for (int i = 0; i < kClients; ++i) idle.push_back(connect());
  // A client served waits in vain and is cut off at the request time-out, without a reply; one
  // turned away reads the busy error at once.
  int busy = 0, cut_off = 0;
  for (auto& fd : idle) {
    try {
      auto reply = plovet::base::pyjson::loads(wire::read_frame(fd.get(), 1 << 20, 60000ms));
      EXPECT_EQ(reply["error"]["code"], BUSY_ERROR) << reply.dump();
      EXPECT_NE(reply["error"]["message"].get<std::string>().find("busy"), std::string::npos);
      ++busy;
    } catch (const wire::FrameError&) {
      ++cut_off;
    }
  }
  EXPECT_GE(busy, kClients - kCap);
  EXPECT_LE(cut_off, kCap);
  EXPECT_EQ(busy + cut_off, kClients);
  idle.clear();

  // With the idle clients gone, queries are served again.
  wire::Toolwire client(dir_.path());
  EXPECT_EQ(client.call_tool("index_status")["status"], "ready");
}

TEST_F(DaemonConnections, AnswersARequestTooLargeWithItsErrorInsteadOfABrokenPipe) {
  plovet::testing::RunningDaemon daemon(dir_.path());
  wire::Toolwire client(dir_.path());
  std::string huge(2 * 1024 * 1024, 'x');
  try {
    client.call_tool("search_code", {{"query", huge}});
    ADD_FAILURE() << "a request of 2 MiB was answered";
  } catch (const wire::MCPToolError& e) {
    EXPECT_NE(std::string(e.what()).find("Request too large"), std::string::npos) << e.what();
  }
  EXPECT_EQ(client.call_tool("index_status")["status"], "ready");
}

// The tracking itself, on socket pairs: the count follows the connection objects, never above the
// cap, and finish() wakes and joins every thread.
TEST(ConnectionTracking, CountsObjectsNotDescriptorsAndJoinsEveryThreadOnFinish) {
  constexpr std::size_t kMax = 4;
  Connections conns(kMax);
  std::atomic<int> served{0};
  std::vector<UniqueFd> peers;
  // Connections that end at once, many times over: their descriptor numbers come back again and
  // again.
  for (int i = 0; i < 500; ++i) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    UniqueFd mine(pair[0]), theirs(pair[1]);
    while (!conns.start(mine, [&served](int) { ++served; })) std::this_thread::yield();
    EXPECT_LE(conns.open(), kMax);
  }
  // Connections that wait for their peer: the cap holds, and finish() ends their waits.
  while (conns.open() > 0) std::this_thread::yield();
  auto wait_for_peer = [](int fd) {
    char byte;
    [[maybe_unused]] ssize_t n = ::recv(fd, &byte, 1, 0);
  };
  for (std::size_t i = 0; i < kMax + 2; ++i) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    UniqueFd mine(pair[0]);
    peers.emplace_back(pair[1]);
    bool started = conns.start(mine, wait_for_peer);
    EXPECT_EQ(started, i < kMax) << i;
    EXPECT_EQ(static_cast<bool>(mine), !started);  // a refused socket stays with the caller
  }
  EXPECT_EQ(conns.open(), kMax);
  conns.finish();
  EXPECT_EQ(conns.open(), 0u);
  EXPECT_EQ(served.load(), 500);
  EXPECT_EQ(conns.started(), 500u + kMax);
  UniqueFd late(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  EXPECT_FALSE(conns.start(late, wait_for_peer));
}

// Threads started while it lives ask for a stack no system can map, so pthread_create fails
// (EAGAIN) as it does when the system's threads or memory have run out.
class NoThreadsCanStart {
 public:
  NoThreadsCanStart() {
    ::pthread_getattr_default_np(&saved_);
    pthread_attr_t huge;
    ::pthread_attr_init(&huge);
    ::pthread_attr_setstacksize(&huge, std::size_t{1} << 46);
    ::pthread_setattr_default_np(&huge);
    ::pthread_attr_destroy(&huge);
  }
  ~NoThreadsCanStart() {
    ::pthread_setattr_default_np(&saved_);
    ::pthread_attr_destroy(&saved_);
  }
  NoThreadsCanStart(const NoThreadsCanStart&) = delete;
  NoThreadsCanStart& operator=(const NoThreadsCanStart&) = delete;

 private:
  pthread_attr_t saved_;
};

TEST(ConnectionTracking, AThreadThatCannotStartLeavesTheSocketWithTheCaller) {
  Connections conns(4);
  std::atomic<int> served{0};
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  UniqueFd mine(pair[0]), theirs(pair[1]);
  {
    NoThreadsCanStart guard;
    EXPECT_FALSE(conns.start(mine, [&served](int) { ++served; }));
  }
  ASSERT_TRUE(mine);  // the caller turns the client away with the busy reply
  EXPECT_EQ(conns.open(), 0u);
  // The shortage over, the next connection is served.
  EXPECT_TRUE(conns.start(mine, [&served](int) { ++served; }));
  conns.finish();
  EXPECT_EQ(served.load(), 1);
  EXPECT_EQ(conns.started(), 1u);
}

}  // namespace
}  // namespace talmeq_ostrel::daemon
