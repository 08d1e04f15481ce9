// The daemon's life through the built executable: starts that race each other give one outcome,
// and a daemon whose repository goes away ends. And a query whose client has gone stops.

#include <thread>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>

#include "fakes/slow_ctags.hpp"
#include "plovet/base/pyjson.hpp"
#include "plovet/base/unique_fd.hpp"
#include "plovet/core/toolwire_connect.hpp"
#include "plovet/core/toolwire_endpoint.hpp"
#include "support/daemon_peer.hpp"
#include "support/ostrel_fixture.hpp"
#include "talmeq_ostrel/daemon/daemon.hpp"
#include "talmeq_ostrel/index/indexer.hpp"

namespace talmeq_ostrel {
namespace {

namespace fs = std::filesystem;
namespace wire = plovet::core::toolwire;
using namespace std::chrono_literals;
using plovet::base::UniqueFd;
using plovet::testing::daemon_process;
using plovet::testing::run_ostrel;
using plovet::testing::TempDir;

TEST(DaemonLife, StartsThatRaceEachOtherAllSayTheDaemonRuns) {
  TempDir dir;
  plovet::testing::make_ostrel_fixture(dir.path());
  // A slow first build keeps the winner starting while the others try.
  plovet::testing::SlowCtags ctags(2);
  plovet::testing::EnvGuard path("PATH", ctags.dir().string() + ":" + std::getenv("PATH"));
  ctags.open_gate();
  constexpr int kStarts = 4;
  std::vector<plovet::base::process::Result> results(kStarts);
  std::vector<std::thread> starts;
  for (int i = 0; i < kStarts; ++i)
    starts.emplace_back([&, i] { results[i] = run_ostrel(dir.path(), {"daemon", "start"}); });
  for (auto& t : starts) t.join();
  int started = 0;
  for (const auto& r : results) {
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    bool won = r.out.find("daemon started at") != std::string::npos;
    EXPECT_TRUE(won || r.out.find("daemon already running at") != std::string::npos) << r.out;
    started += won;
  }
  EXPECT_EQ(started, 1);
  EXPECT_EQ(run_ostrel(dir.path(), {"daemon", "stop"}).exit_code, 0);
}

TEST(DaemonLife, EndsOnceItsRepositoryIsRemoved) {
  TempDir parent;
  fs::path repo = parent.path() / "repo";
  plovet::testing::make_ostrel_fixture(repo);
  auto start = run_ostrel(repo, {"daemon", "start"});
  ASSERT_EQ(start.exit_code, 0) << start.err;
  std::string endpoint = wire::daemon_endpoint(repo);
  UniqueFd process = daemon_process(endpoint);
  ASSERT_TRUE(process);
  // The daemon may still be writing in its index folder as the tree goes: remove until gone.
  std::error_code ec;
  for (int i = 0; i < 600 && (fs::remove_all(repo, ec), fs::exists(repo)); ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_FALSE(fs::exists(repo)) << ec.message();
  pollfd p{process.get(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 120000), 1) << "the daemon of a removed repository still runs";
  EXPECT_FALSE(fs::exists(endpoint));
  if (p.revents == 0) {  // not ended: stop it from a folder at the same path
    fs::create_directories(repo);
    run_ostrel(repo, {"daemon", "stop"});
  }
}

TEST(DaemonWork, AQueryStopsOnceItsClientHasGone) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  UniqueFd daemon_end(pair[0]), client_end(pair[1]);
  // A client that has sent its request and waits, even one that closed its sending side.
  ASSERT_EQ(::write(client_end.get(), "{}", 2), 2);
  EXPECT_FALSE(daemon::client_gone(daemon_end.get()));
  ::shutdown(client_end.get(), SHUT_WR);
  EXPECT_FALSE(daemon::client_gone(daemon_end.get()));
  client_end.reset();
  EXPECT_TRUE(daemon::client_gone(daemon_end.get()));

  TempDir dir;
  plovet::testing::make_ostrel_fixture(dir.path());
  indexer::refresh_locked(dir.path());
  auto db = store::Db::open(dir.path(), false);
  answer_cache::AnswerCache answers;
  std::string request =
      R"({"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {"name": "get_references",)"
      R"( "arguments": {"fqn": "helper"}}})";
  for (bool gone : {true, false}) {
    auto reply = plovet::base::pyjson::loads(
        daemon::handle_request(request, db, dir.path(), answers, "", [gone] { return gone; }));
    EXPECT_EQ(reply.contains("error"), gone) << reply.dump();
    if (!gone) {
      EXPECT_FALSE(reply["result"].contains("isError")) << reply.dump();
    }
  }
}

}  // namespace
}  // namespace talmeq_ostrel
