#pragma once
// A scripted stand-in for the code-index daemon, for tests of its clients. It listens on a Unix
// socket or on TCP loopback in a thread of its own, takes one frame per connection (the frame of
// toolwire_frame.hpp) and answers it as the test scripted: a valid reply, a broken frame, silence,
// a close or a reset. Every request it receives is recorded byte for byte.
//
// Choosing the answer to a request, first match wins:
// 1. the oldest action queued with push() (each is used once);
// 2. the handler registered with on_tool() for the request's tool ("params" -> "name");
// 3. the default handler (set_default), which at first answers a JSON-RPC error
//    {"code": -32601, "message": "Unknown tool: <name>"}.
//
// Typical use:
//   FakeDaemon daemon;                                   // Unix socket in a fresh temp folder
//   daemon.on_tool("index_status", FakeDaemon::answer({{"status", "ready"}}));
//   Toolwire client(root);
//   client._socket_path = daemon.endpoint();
//   ... client.call_tool("index_status") ...
//   EXPECT_EQ(daemon.bodies()[0], R"({"jsonrpc": "2.0", ...})");
// or, to be found where a client derives the endpoint itself, at daemon_endpoint(root) with USER
// set by an EnvGuard: FakeDaemon daemon(FakeDaemon::Transport::unix_socket, daemon_endpoint(root)).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plovet/base/unique_fd.hpp"
#include "plovet/base/value.hpp"

namespace plovet::testing {

using plovet::base::Value;

// What the fake daemon does with one connection.
struct Action {
  // What happens after `bytes` have been written.
  enum class Then {
    close,  // close the connection normally (the client reads end of file)
    reset,  // close so that the client sees a connection reset (on Unix sockets: close with the
            // request left unread; on TCP: SO_LINGER 0)
    hold,   // keep the connection open, saying nothing more, until the client closes it or the
            // daemon stops
  };
  // Consume the request before acting. Every request is first recorded by peeking at it until
  // its whole frame has arrived (or the client stops sending); this flag is true for all actions
  // but reset(), which leaves the request unread.
  bool read_request = true;
  // The bytes written to the client, as they are (a frame, part of one, or anything else).
  std::string bytes;
  Then then = Then::close;

  // ---- valid replies (frames holding compact JSON) ----
  // A frame holding the JSON text of `reply` as it is.
  static Action reply(const Value& reply);
  // The reply of a successful tool call: {"jsonrpc": "2.0", "id": <id>, "result": {"content":
  // [{"type": "text", "text": <JSON text of answer>}]}}. <id> is the request's id (null when the
  // request has none).
  static Action tool_answer(const Value& answer, const Value& id = nullptr);
  // A tool result flagged as an error: "result": {"isError": true, "content": [{"type": "text",
  // "text": message}]}.
  static Action tool_error(const std::string& message, const Value& id = nullptr);
  // A JSON-RPC error reply: {"jsonrpc": "2.0", "id": <id>, "error": error}.
  static Action rpc_error(const Value& error, const Value& id = nullptr);

  // ---- broken replies ----
  // A whole frame around `body`, whatever its bytes (invalid UTF-8, not JSON, empty: length 0).
  static Action frame(const std::string& body);
  // A header announcing `announced` bytes followed by `body` (shorter), then a close.
  static Action cut_short(std::uint32_t announced, const std::string& body);
  // Exactly `bytes` on the wire (a partial header, a frame with trailing bytes, ...), then `then`.
  static Action raw(const std::string& bytes, Then then = Then::close);
  // Reads the request and answers nothing; the connection stays open.
  static Action silence();
  // Reads the request and closes at once without answering.
  static Action close_at_once();
  // Resets the connection once the request has arrived (see Then::reset).
  static Action reset();
};

// One request as the fake daemon received it.
struct ReceivedRequest {
  std::string header;  // the 4 header bytes as received
  std::string body;    // the body bytes as received
  Value json;          // the body parsed, null when it is not JSON
  std::string tool;    // "params" -> "name", "" when absent
  Value arguments;     // "params" -> "arguments", null when absent
};

class FakeDaemon {
 public:
  using Handler = std::function<Action(const ReceivedRequest&)>;
  enum class Transport { unix_socket, tcp };

  // Starts serving. Unix: at `socket_path`, or when empty at "d.sock" in a fresh temporary folder
  // (a file already at the path is replaced; the socket is removed when the daemon stops). TCP: on
  // 127.0.0.1 at a free port (`socket_path` is not used). Throws std::runtime_error when the
  // socket cannot be set up.
  explicit FakeDaemon(Transport transport = Transport::unix_socket, std::string socket_path = {});
  // Stops the thread and closes every connection still open.
  ~FakeDaemon();
  FakeDaemon(const FakeDaemon&) = delete;
  FakeDaemon& operator=(const FakeDaemon&) = delete;

  // The endpoint text a client uses: the socket path, or "tcp://localhost:<port>".
  std::string endpoint() const;
  // The socket path (Unix) or "" (TCP); the port (TCP) or 0 (Unix).
  const std::string& socket_path() const { return socket_path_; }
  std::uint16_t port() const { return port_; }

  // Scripting; safe to call while the daemon serves.
  void push(Action action);
  void on_tool(const std::string& tool, Handler handler);
  void on_tool(const std::string& tool, Action action);  // the same action for every call
  void set_default(Handler handler);

  // Handlers for on_tool:
  // - answer(x): every call gets Action::tool_answer(x) with the request's id.
  static Handler answer(const Value& tool_answer);
  // - pages(key, items): a paged tool over `items` (a list): each call answers {key: the items
  //   from "offset" (default 0) up to "limit" (default 100) of them, "total_count": their number,
  //   "has_more": whether items remain after the page}, with the request's id.
  static Handler pages(const std::string& items_key, const Value& items);

  // Records, in arrival order; a request cut short by its client appears as far as it came.
  std::vector<ReceivedRequest> requests() const;
  std::vector<std::string> bodies() const;
  // Connections accepted so far.
  std::size_t connection_count() const;

 private:
  void serve();
  void handle(plovet::base::UniqueFd conn);
  Action choose(const ReceivedRequest& request);

  Transport transport_;
  std::string socket_path_;
  std::string temp_dir_;
  std::uint16_t port_ = 0;
  plovet::base::UniqueFd listener_;
  plovet::base::UniqueFd wake_read_;
  plovet::base::UniqueFd wake_write_;
  mutable std::mutex mutex_;
  std::vector<Action> queue_;
  std::map<std::string, Handler> handlers_;
  Handler default_handler_;
  std::vector<ReceivedRequest> received_;
  std::vector<plovet::base::UniqueFd> held_;
  std::size_t connections_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// A Unix socket at `path` that listens with a backlog of 0, never accepts, and already has its
// backlog filled by a connection of its own: a client's connect to it waits until its time-out.
class StalledListener {
 public:
  explicit StalledListener(const std::string& path);
  ~StalledListener();
  StalledListener(const StalledListener&) = delete;
  StalledListener& operator=(const StalledListener&) = delete;

 private:
  std::string path_;
  plovet::base::UniqueFd listener_;
  plovet::base::UniqueFd filler_;
};

// Leaves a socket file at `path` with no listener behind it (bound, then closed): connecting to
// it is refused. Throws std::runtime_error on failure.
void make_stale_socket(const std::string& path);

}  // namespace plovet::testing
