// The daemon client's transport against the fake daemon: routes, the mapping of failures onto
// MCPConnectionError, the plain errors of broken replies, and the checks of the socket's owner.
#include "plovet/core/toolwire.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "fakes/fake_daemon.hpp"
#include "plovet/core/toolwire_endpoint.hpp"
#include "support/test_support.hpp"

namespace plovet::core::toolwire {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using plovet::testing::Action;
using plovet::testing::EnvGuard;
using plovet::testing::FakeDaemon;
using plovet::testing::StalledListener;
using plovet::testing::TempDir;

// How a call ended: "ok", "connection" (MCPConnectionError), "tool" (MCPToolError) or "plain"
// (any error outside ToolwireError), with the message.
struct Outcome {
  std::string kind;
  std::string message;
  bool has_cause = false;
};

// Handlers are tried from top to bottom, so each call yields the first kind whose type matches.
// Any other ToolwireError yields "toolwire", a kind the comment above leaves out. Only a
// connection error records whether it carries a cause.
Outcome outcome_of(const std::function<void()>& call) {
  try {
    call();
    return {"ok", ""};
  } catch (const MCPConnectionError& e) {
    return {"connection", e.what(), e.cause != nullptr};
  } catch (const MCPToolError& e) {
    return {"tool", e.what()};
  } catch (const ToolwireError& e) {
    return {"toolwire", e.what()};
  } catch (const std::exception& e) {
    return {"plain", e.what()};
  }
}

// Each test gets a fresh TempDir as the client's root. The helpers set _socket_path directly, so
// the client uses the endpoint a test names instead of one derived from the root.
class ToolwireTransport : public ::testing::Test {
 protected:
  // A client for the temporary root, pointed at `endpoint`, with short waits.
  Toolwire client_at(const std::string& endpoint) {
    Toolwire client(tmp.path());
    client._socket_path = endpoint;
    // Both waits are 200 ms, so the cases where the daemon stays silent or the connect stalls end
    // in a fraction of a second.
    client._timeouts = {200ms, 200ms};
    return client;
  }
  // Each outcome comes from a new client making a single index_status call, so no state carries
  // over between calls.
  Outcome call_at(const std::string& endpoint) {
    Toolwire client = client_at(endpoint);
    return outcome_of([&] { client.call_tool("index_status"); });
  }
  // These build the two expected MCPConnectionError texts. `error` is either the OS error in
  // bracketed errno form or the ownership refusal.
  static std::string cannot_connect(const std::string& endpoint, const std::string& error) {
    return "Cannot connect to talmeq-ostrel daemon at " + endpoint + ": " + error;
  }
  static std::string timed_out(const std::string& endpoint) {
    return "Connection to talmeq-ostrel daemon timed out at " + endpoint;
  }

  TempDir tmp;
};

TEST_F(ToolwireTransport, UnreachableDaemonIsAConnectionError) {
  // The path sits in the empty temporary folder and is never created, so the connect fails with
  // ENOENT.
  const std::string missing = (tmp / "none.sock").string();
  Outcome outcome = call_at(missing);
  EXPECT_EQ(outcome.kind, "connection");
  EXPECT_EQ(outcome.message, cannot_connect(missing, "[Errno 2] No such file or directory"));
  EXPECT_TRUE(outcome.has_cause);

  const std::string stale = (tmp / "stale.sock").string();
  // A socket file with nothing listening behind it gives ECONNREFUSED instead of ENOENT.
  plovet::testing::make_stale_socket(stale);
  outcome = call_at(stale);
  EXPECT_EQ(outcome.kind, "connection");
  EXPECT_EQ(outcome.message, cannot_connect(stale, "[Errno 111] Connection refused"));

  // Longer than a socket address holds: refused before anything is copied.
  const std::string overlong = "/tmp/" + std::string(200, 'x') + ".sock";
  // The path is 5 + 200 + 5 = 210 characters, which is more than sun_path holds, so the call fails
  // with ENAMETOOLONG.
  outcome = call_at(overlong);
  EXPECT_EQ(outcome.kind, "connection");
  EXPECT_EQ(outcome.message, cannot_connect(overlong, "[Errno 36] File name too long"));
}

TEST_F(ToolwireTransport, WaitsThatRunOutAreTimedOut) {
  FakeDaemon daemon;
  // The fake stays silent, so the 200 ms reply wait runs out. The resulting timeout error still
  // carries its cause.
  daemon.push(Action::silence());
  Outcome outcome = call_at(daemon.endpoint());
  EXPECT_EQ(outcome.kind, "connection");
  EXPECT_EQ(outcome.message, timed_out(daemon.endpoint()));
  EXPECT_TRUE(outcome.has_cause);

  // A header, then nothing: the body's wait runs out.
  daemon.push(Action::raw("\0\0\0\x10{"s, Action::Then::hold));
  EXPECT_EQ(call_at(daemon.endpoint()).message, timed_out(daemon.endpoint()));

  // A daemon whose backlog is full: the connect's wait runs out.
  const std::string stalled = (tmp / "stalled.sock").string();
  // The listener never accepts, so it is the connect, not a read, that times out.
  StalledListener listener(stalled);
  outcome = call_at(stalled);
  EXPECT_EQ(outcome.kind, "connection");
  EXPECT_EQ(outcome.message, timed_out(stalled));
}

TEST_F(ToolwireTransport, ResetIsAConnectionError) {
  // A reset maps to the same errno 104 message over both the Unix socket and TCP.
  for (auto transport : {FakeDaemon::Transport::unix_socket, FakeDaemon::Transport::tcp}) {
    FakeDaemon daemon(transport);
    daemon.push(Action::reset());
    Outcome outcome = call_at(daemon.endpoint());
    EXPECT_EQ(outcome.kind, "connection");
    EXPECT_EQ(outcome.message,
              cannot_connect(daemon.endpoint(), "[Errno 104] Connection reset by peer"));
  }
}

TEST_F(ToolwireTransport, BrokenRepliesArePlainErrors) {
  struct Row {
    Action action;
    std::string message;  // "" where the parser's own text is not pinned
  };
  // Rows whose reply does not parse leave the message unpinned, while framing failures pin exact
  // byte counts. For example, cut_short(100, "{\"abc") announces 100 bytes, sends 5 and closes.
  // The last header, read as 0x10000001, is 268435457 bytes and is reported as too large.
  const Row rows[] = {
      {Action::frame(""), ""},  // length 0: empty text is not JSON
      {Action::frame("not json"), ""},
      {Action::frame("{\"a\": \"\xff\"}"), ""},  // invalid UTF-8
      {Action::raw("\0\0"s), "reply header cut short: got 2 of 4 bytes"},
      {Action::cut_short(100, "{\"abc"), "reply cut short: got 5 of 100 bytes"},
      {Action::close_at_once(), "reply header cut short: got 0 of 4 bytes"},
      {Action::raw("\x10\0\0\x01"s), "reply too large (268435457 bytes)"},
  };
  // A single daemon serves every row, each row's action being pushed just before its call.
  FakeDaemon daemon;
  for (const Row& row : rows) {
    daemon.push(row.action);
    Outcome outcome = call_at(daemon.endpoint());
    // The streamed message shows which row failed when its kind is wrong.
    EXPECT_EQ(outcome.kind, "plain") << outcome.message;
    if (!row.message.empty()) {
      EXPECT_EQ(outcome.message, row.message);
    }
  }
}

TEST_F(ToolwireTransport, AnyJsonReplyIsReturnedUnchanged) {
  // An array, string, number, null, boolean and a JSON-RPC object with no result all come back
  // exactly as sent. This shows _send_request does not check the shape of a reply.
  const Value replies[] = {
      Value::array({1, "two"}), "text", 42, nullptr, true, Value{{"jsonrpc", "2.0"}, {"id", 7}}};
  FakeDaemon daemon;
  Toolwire client = client_at(daemon.endpoint());
  for (const Value& reply : replies) {
    daemon.push(Action::reply(reply));
    EXPECT_EQ(client._send_request({{"id", 1}}), reply);
  }
  // Bytes after the body are never read.
  daemon.push(Action::raw("\0\0\0\x02{}trailing garbage"s));
  EXPECT_EQ(client._send_request({{"id", 1}}), Value::object());
}

TEST_F(ToolwireTransport, TcpRoute) {
  FakeDaemon daemon(FakeDaemon::Transport::tcp);
  daemon.on_tool("index_status", FakeDaemon::answer({{"status", "ready"}}));
  Toolwire client = client_at(daemon.endpoint());
  EXPECT_EQ(client.call_tool("index_status"), Value({{"status", "ready"}}));
  // These are the exact bytes the client sent: a JSON-RPC tools/call with id 1 and empty
  // arguments, written with ", " and ": " separators.
  EXPECT_EQ(
      daemon.bodies().at(0),
      R"({"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {"name": "index_status", "arguments": {}}})");

  daemon.push(Action::silence());
  EXPECT_EQ(call_at(daemon.endpoint()).message, timed_out(daemon.endpoint()));

  // The port is read before any connection: a bad one is a plain error.
  const std::size_t before = daemon.connection_count();
  // The trailing "x" makes the port unreadable. Because connection_count does not change, no
  // connect was attempted.
  Outcome outcome = call_at("tcp://localhost:" + std::to_string(daemon.port()) + "x");
  EXPECT_EQ(outcome.kind, "plain");
  EXPECT_EQ(daemon.connection_count(), before);
}

TEST_F(ToolwireTransport, TcpRefused) {
  std::uint16_t port;
  {
    // The daemon is destroyed at the end of this block, which closes its port so that a connect to
    // it is refused.
    FakeDaemon gone(FakeDaemon::Transport::tcp);
    port = gone.port();
  }
  const std::string endpoint = "tcp://localhost:" + std::to_string(port);
  Outcome outcome = call_at(endpoint);
  EXPECT_EQ(outcome.kind, "connection");
  EXPECT_EQ(outcome.message, cannot_connect(endpoint, "[Errno 111] Connection refused"));
}

TEST_F(ToolwireTransport, SocketMustBeOwnedByTheCurrentUser) {
  FakeDaemon daemon;
  daemon.on_tool("index_status", FakeDaemon::answer({{"status", "ready"}}));
  const std::string not_owned = "socket not owned by current user";

  // A symbolic link to the daemon's socket.
  const std::string link = (tmp / "link.sock").string();
  // The link belongs to the current user and points at a working socket, yet it is still refused
  // with the ownership message.
  fs::create_symlink(daemon.socket_path(), link);
  Outcome outcome = call_at(link);
  EXPECT_EQ(outcome.kind, "connection");
  EXPECT_EQ(outcome.message, cannot_connect(link, not_owned));

  // A plain file in the socket's place.
  const std::string file = (tmp / "file.sock").string();
  plovet::testing::write_file(file, "");
  EXPECT_EQ(call_at(file).message, cannot_connect(file, not_owned));
  // Neither refusal reached the daemon, and the next line shows the daemon still answers at its
  // own path. So the refusals come from the path checks alone.
  EXPECT_EQ(daemon.connection_count(), 0u);
  EXPECT_EQ(call_at(daemon.endpoint()).kind, "ok");
}

TEST_F(ToolwireTransport, SocketOrPeerOfAnotherUserIsRefused) {
  // chown and seteuid need root, so the test is skipped without it.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  constexpr uid_t kOther = 65534;

  // The socket file belongs to another user.
  FakeDaemon daemon;
  // Only the file's owner changes and the daemon keeps listening. The client refuses before
  // connecting, so no connection is counted.
  ASSERT_EQ(::chown(daemon.socket_path().c_str(), kOther, kOther), 0);
  Outcome outcome = call_at(daemon.endpoint());
  EXPECT_EQ(outcome.message, cannot_connect(daemon.endpoint(), "socket not owned by current user"));
  EXPECT_EQ(daemon.connection_count(), 0u);

  // The file is ours, but the process listening behind it is another user's.
  const std::string path = (tmp / "peer.sock").string();
  // This listener is built by hand so that its file and its listening process can belong to
  // different users.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  plovet::base::UniqueFd listener(fd);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // path.copy adds no terminating NUL; the zero-initialized address supplies one, since the
  // temporary path is shorter than sun_path.
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // bind ran as root, so the file is ours, but listen runs under the other uid. Root is restored
  // before the result is asserted, so a failed listen never leaves the process acting as the other
  // user.
  ASSERT_EQ(::seteuid(kOther), 0);
  int listened = ::listen(fd, 4);
  ASSERT_EQ(::seteuid(0), 0);
  ASSERT_EQ(listened, 0);
  outcome = call_at(path);
  EXPECT_EQ(outcome.kind, "connection");
  EXPECT_EQ(outcome.message, cannot_connect(path, "socket not owned by current user"));
}

TEST_F(ToolwireTransport, ClientFindsTheDaemonAtTheDerivedEndpoint) {
  // USER is held at a fixed value while both the daemon and the client derive the endpoint from
  // the same root.
  EnvGuard user("USER", "toolwire-test");
  FakeDaemon daemon(FakeDaemon::Transport::unix_socket, daemon_endpoint(tmp.path()));
  daemon.on_tool("index_status", FakeDaemon::answer({{"status", "ready"}}));
  // A client built with no overrides must arrive at the path the daemon listens on and find it
  // running.
  Toolwire client(tmp.path());
  EXPECT_EQ(client._socket_path, daemon.endpoint());
  EXPECT_TRUE(client.is_daemon_running());
}

}  // namespace
}  // namespace plovet::core::toolwire
