// The daemon, started and stopped through the built executable, spoken to with the system's own
// client (Toolwire) and with raw frames.

#include "talmeq_ostrel/daemon/daemon.hpp"

#include <thread>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include "plovet/base/pyjson.hpp"
#include "plovet/core/toolwire.hpp"
#include "plovet/core/toolwire_connect.hpp"
#include "plovet/core/toolwire_endpoint.hpp"
#include "plovet/core/toolwire_frame.hpp"
#include "support/ostrel_fixture.hpp"

namespace talmeq_ostrel::daemon {
namespace {

namespace wire = plovet::core::toolwire;
using namespace std::chrono_literals;
using plovet::base::Value;
using plovet::testing::run_ostrel;
using plovet::testing::TempDir;

using Running = plovet::testing::RunningDaemon;

// Sends `body` as one frame and returns the reply body, parsed.
Value rpc(const std::string& endpoint, const std::string& body) {
  // Connects and writes with 5 s deadlines each, then reads the reply with a 16 MiB cap (1 << 24)
  // and a 30 s wait; the cap bounds the reply, not the request, so it may exceed the daemon's 1
  // MiB request limit.
  auto fd = wire::connect_unix(endpoint, wire::deadline_after(5000ms));
  wire::write_frame(fd.get(), body, wire::deadline_after(5000ms));
  return plovet::base::pyjson::loads(wire::read_frame(fd.get(), 1 << 24, 30000ms));
}

// Each test gets a fresh fixture repository, and the socket path is derived from it the same way
// the client derives it, so the daemon's "started at" line can be checked against it.
class Daemon : public ::testing::Test {
 protected:
  void SetUp() override {
    plovet::testing::make_ostrel_fixture(dir_.path());
    endpoint_ = wire::daemon_endpoint(dir_.path());
  }
  TempDir dir_;
  std::string endpoint_;
};

// Each query runs once through the executable (`query <tool> <flags>`) and once over the daemon,
// and the two parsed JSON answers must be equal.
TEST_F(Daemon, BothTransportsGiveTheSameAnswers) {
  Running daemon(dir_.path());
  EXPECT_NE(daemon.output.find("started at " + endpoint_), std::string::npos);
  struct Query {
    std::vector<std::string> flags;
    Value arguments;
  };
  // The flags and the arguments of an entry describe the same query: "--limit 3 --offset 3" on the
  // command line is {"limit": 3, "offset": 3} over the daemon.
  const std::pair<std::string, Query> queries[] = {
      {"index-status", {{}, Value::object()}},
      {"list-files",
       {{"--include-stats", "true", "--pattern", "**/*.py"},
        {{"include_stats", true}, {"pattern", "**/*.py"}}}},
      {"list-files", {{"--limit", "3", "--offset", "3"}, {{"limit", 3}, {"offset", 3}}}},
      {"search-symbols",
       {{"--query", "%", "--kind", "class"}, {{"query", "%"}, {"kind", "class"}}}},
      {"get-file-symbols",
       {{"--path", "src/web/App.ts", "--include-private", "false"},
        {{"path", "src/web/App.ts"}, {"include_private", false}}}},
      {"get-file-imports",
       {{"--path", "src/native/engine.cpp"}, {{"path", "src/native/engine.cpp"}}}},
      {"search-code",
       {{"--query", "return", "--is-regex", "false", "--source-only", "true"},
        {{"query", "return"}, {"is_regex", false}, {"source_only", true}}}},
      {"get-hotspots",
       {{"--since", "30d", "--group-by", "file"}, {{"since", "30d"}, {"group_by", "file"}}}},
  };
  wire::Toolwire client(dir_.path());
  for (const auto& [tool, q] : queries) {
    std::vector<std::string> args{"query", tool};
    args.insert(args.end(), q.flags.begin(), q.flags.end());
    auto cli = run_ostrel(dir_.path(), args);
    ASSERT_EQ(cli.exit_code, 0) << tool << ": " << cli.err;
    // The daemon names its tools in snake case: "get-file-symbols" becomes "get_file_symbols".
    std::string snake = tool;
    std::replace(snake.begin(), snake.end(), '-', '_');
    Value over_daemon = client.call_tool(snake, q.arguments);
    EXPECT_EQ(plovet::base::pyjson::loads(cli.out), over_daemon) << tool;
  }
  // A path that leaves the repository and a `since` not in the short form ("30 days" rather than
  // "30d") are tool failures, which the client raises as wire::MCPToolError.
  EXPECT_THROW(client.call_tool("get_file_symbols", {{"path", "../../etc/passwd"}}),
               wire::MCPToolError);
  EXPECT_THROW(client.call_tool("get_hotspots", {{"since", "30 days"}}), wire::MCPToolError);
}

TEST_F(Daemon, StartsOnceStopsAndRemovesItsSocket) {
  {
    Running daemon(dir_.path());
    struct stat st {};
    ASSERT_EQ(::lstat(endpoint_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Masking with 0777 drops the file-type bits of st_mode, so only the permission bits are
    // compared.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A second start must not fail: it reports the running daemon and exits 0.
    auto again = run_ostrel(dir_.path(), {"daemon", "start"});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_NE(again.out.find("already running"), std::string::npos) << again.out;
    EXPECT_EQ(run_ostrel(dir_.path(), {"daemon", "status"}).exit_code, 0);
  }
  // Past the block, where `daemon` is destroyed, the socket must be gone and status must exit 1.
  EXPECT_FALSE(fs::exists(endpoint_));
  EXPECT_EQ(run_ostrel(dir_.path(), {"daemon", "status"}).exit_code, 1);
}

// A program that starts the daemon with more descriptors than the standard three (here the
// shell's 3 and 4, the capture pipes of the run) and reads to their end is not kept waiting by the
// detached daemon, which keeps none of them.
TEST_F(Daemon, StartHoldsNoDescriptorItsStarterPassedOn) {
  // `$0` is the binary, and 3>&1 4>&2 put the run's capture pipes on descriptors 3 and 4; a daemon
  // holding either open would keep the run from seeing end of file until the 90 s time-out.
  auto started = plovet::base::process::run(
      {"sh", "-c", "\"$0\" daemon start 3>&1 4>&2", TALMEQ_OSTREL_BINARY},
      {.cwd = dir_.path(), .timeout = std::chrono::seconds(90)});
  EXPECT_FALSE(started.timed_out) << "the daemon held the pipes of the run";
  EXPECT_EQ(started.exit_code, 0) << started.err;
  EXPECT_EQ(run_ostrel(dir_.path(), {"daemon", "status"}).exit_code, 0);
  EXPECT_EQ(run_ostrel(dir_.path(), {"daemon", "stop"}).exit_code, 0);
}

TEST_F(Daemon, AnswersJsonRpcErrorsAndKeepsServing) {
  Running daemon(dir_.path());
  // Each request uses its own connection; "[1, 2]" parses but is an array, not a call, so it gets
  // -32600 rather than -32700.
  EXPECT_EQ(rpc(endpoint_, "{not json")["error"]["code"], -32700);
  EXPECT_EQ(rpc(endpoint_, "[1, 2]")["error"]["code"], -32600);
  EXPECT_EQ(
      rpc(endpoint_, R"({"jsonrpc": "2.0", "id": 7, "method": "tools/list"})")["error"]["code"],
      -32601);
  // An unknown tool name is -32602, and the reply carries the request's id (8), not null.
  Value unknown =
      rpc(endpoint_,
          R"({"jsonrpc": "2.0", "id": 8, "method": "tools/call", "params": {"name": "nope"}})");
  EXPECT_EQ(unknown["id"], 8);
  EXPECT_EQ(unknown["error"]["code"], -32602);
  // An absolute path is a tool failure: it comes back as result.isError with a message that
  // mentions "relative", not as a JSON-RPC error.
  Value tool_error = rpc(
      endpoint_,
      R"({"jsonrpc": "2.0", "id": 9, "method": "tools/call", "params": {"name": "get_file_imports", "arguments": {"path": "/etc/passwd"}}})");
  EXPECT_EQ(tool_error["result"]["isError"], true);
  EXPECT_NE(tool_error["result"]["content"][0]["text"].get<std::string>().find("relative"),
            std::string::npos);

  // A frame announcing more than 1 MiB is refused before its body is read.
  auto big = wire::connect_unix(endpoint_, wire::deadline_after(5000ms));
  // Only a header is sent, announcing (1 << 20) + 1 = 1048577 bytes, one more than 1 MiB; the
  // error frame must come back with no body written.
  wire::send_all(big.get(), wire::encode_header((1 << 20) + 1), wire::deadline_after(5000ms));
  Value refused = plovet::base::pyjson::loads(wire::read_frame(big.get(), 1 << 20, 30000ms));
  EXPECT_EQ(refused["error"]["message"], "Request too large");

  // An idle client does not hold up the others.
  auto idle = wire::connect_unix(endpoint_, wire::deadline_after(5000ms));
  // Two bytes and nothing more: the request never completes, so this connection stays open while
  // the next call is served.
  wire::send_all(idle.get(), std::string("\0\0", 2), wire::deadline_after(5000ms));
  wire::Toolwire client(dir_.path());
  EXPECT_EQ(client.call_tool("index_status")["status"], "ready");
  // ... and is cut off once the request time-out has passed: the connection ends without a reply.
  EXPECT_THROW(wire::read_frame(idle.get(), 1 << 20, 60000ms), wire::FrameError);
  EXPECT_EQ(client.call_tool("index_status")["status"], "ready");
}

TEST_F(Daemon, ReplacesAStaleSocketAndRefusesAnythingElse) {
  {
    // A socket bound and closed without being removed: what a killed daemon leaves behind.
    plovet::base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, endpoint_.c_str());
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  { Running daemon(dir_.path()); }
  // The daemon took the stale socket's place and removed its own on the way out.
  EXPECT_FALSE(fs::exists(endpoint_));

  plovet::testing::write_file(endpoint_, "a plain file");
  auto file = run_ostrel(dir_.path(), {"daemon", "start"});
  EXPECT_EQ(file.exit_code, 1);
  EXPECT_NE(file.err.find("Refusing to start"), std::string::npos) << file.err;
  // The refused file must be left as it was, not replaced.
  EXPECT_EQ(plovet::testing::read_file(endpoint_), "a plain file");
  fs::remove(endpoint_);

  TempDir target;
  // The link points at a path that does not exist; classification uses lstat, so the link itself
  // counts as foreign.
  fs::create_symlink(target / "sock", endpoint_);
  auto link = run_ostrel(dir_.path(), {"daemon", "start"});
  EXPECT_EQ(link.exit_code, 1);
  EXPECT_NE(link.err.find("Refusing to start"), std::string::npos) << link.err;
  fs::remove(endpoint_);
}

// classify needs both a socket and a matching uid for own_socket; a link or a regular file is
// foreign even when its uid matches.
TEST(DaemonPath, OnlyASocketOfTheSameUserCountsAsOurs) {
  struct stat st {};
  st.st_mode = S_IFSOCK | 0600;
  st.st_uid = 1000;
  EXPECT_EQ(classify(st, 1000), Existing::own_socket);
  EXPECT_EQ(classify(st, 1001), Existing::foreign);
  st.st_mode = S_IFLNK | 0777;
  EXPECT_EQ(classify(st, 1000), Existing::foreign);
  st.st_mode = S_IFREG | 0600;
  EXPECT_EQ(classify(st, 1000), Existing::foreign);
}

TEST_F(Daemon, RefusesPeersOfAnotherUser) {
  // Root is needed so the child can switch to uid 65534; the chmod to 0666 lets that user connect
  // at all, so the refusal must come from the daemon's peer check and not from the file mode.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  Running daemon(dir_.path());
  ASSERT_EQ(::chmod(endpoint_.c_str(), 0666), 0);  // let the other user reach the socket at all
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setuid(65534) != 0) ::_exit(3);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, endpoint_.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(4);
    std::string frame = wire::encode_frame(
        R"({"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {"name": "index_status"}})");
    // MSG_NOSIGNAL keeps a connection the daemon has already closed from killing the child with
    // SIGPIPE.
    [[maybe_unused]] ssize_t sent = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    char buf[16];
    // The child exits 3 or 4 if it cannot set up at all, 1 if any reply byte arrives, and 0 when
    // recv returns 0 or fails.
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    ::_exit(n > 0 ? 1 : 0);  // 0: closed without an answer
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace talmeq_ostrel::daemon
