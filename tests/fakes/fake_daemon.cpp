#include "fakes/fake_daemon.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "plovet/base/errors.hpp"
#include "plovet/base/pyjson.hpp"
#include "plovet/core/toolwire_frame.hpp"

namespace plovet::testing {

namespace fs = std::filesystem;
namespace pyjson = plovet::base::pyjson;
namespace wire = plovet::core::toolwire;
using plovet::base::UniqueFd;

namespace {

// How long the fake waits for a request to arrive before it gives up on the connection.
constexpr std::chrono::seconds kRequestWait{10};
// The largest request the fake reads.
constexpr std::size_t kMaxRequest = 64 << 20;

// Reads errno when it builds the message, so callers must call it straight after the failing
// system call.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The zero-filled address keeps a terminating NUL only if the path is shorter than sun_path. Where
// sun_path holds 108 bytes, at most 107 characters fit.
sockaddr_un unix_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path)
    throw std::runtime_error("socket path too long: " + path);
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

// Removes any file already at the path before binding, so a socket left by an earlier run does not
// make bind fail. The socket is returned bound but not listening.
UniqueFd bound_unix_socket(const std::string& path) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) fail("socket");
  sockaddr_un address = unix_address(path);
  ::unlink(path.c_str());
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    fail("bind " + path);
  return fd;
}

// The id is echoed as given, and is null when the request carried none.
Value reply_envelope(const Value& id) {
  Value reply = Value::object();
  reply["jsonrpc"] = "2.0";
  reply["id"] = id;
  return reply;
}

// Null when the body is not a JSON object or has no id, so replies to unparsable requests still
// have an id member.
Value request_id(const ReceivedRequest& request) {
  return request.json.is_object() ? request.json.value("id", Value()) : Value();
}

// Fills `request` from the bytes of its body.
void parse_request(ReceivedRequest& request) {
  // On invalid JSON, json becomes null and tool and arguments keep their defaults. The tool is
  // only taken from a string params.name.
  try {
    request.json = pyjson::loads(request.body);
  } catch (const std::exception&) {
    request.json = nullptr;
    return;
  }
  if (!request.json.is_object()) return;
  Value params = request.json.value("params", Value());
  if (!params.is_object()) return;
  if (params.contains("name") && params["name"].is_string()) request.tool = params["name"];
  request.arguments = params.value("arguments", Value());
}

// The bytes of the request frame on `fd`, peeked (nothing is consumed): the whole frame (header
// and announced body, within kMaxRequest), or what came before the peer stopped sending, the
// deadline passed or `stop` was set.
std::string peek_frame(int fd, std::chrono::steady_clock::time_point deadline,
                       const std::atomic<bool>& stop) {
  // Starts by peeking only the header. MSG_PEEK consumes nothing, so once the length is known the
  // buffer grows to header plus body and the next peek rereads from the start.
  std::string bytes(wire::HEADER_SIZE, '\0');
  bool peer_done = false;
  while (!stop && std::chrono::steady_clock::now() < deadline) {
    ssize_t n = ::recv(fd, bytes.data(), bytes.size(), MSG_PEEK | MSG_DONTWAIT);
    // End of file with nothing buffered, or a real error, gives an empty frame.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return {};
    std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (got == bytes.size()) {
      // Only a buffer already grown past the header can be full here, so the whole frame has
      // arrived.
      if (bytes.size() > wire::HEADER_SIZE) return bytes;
      std::uint32_t length = wire::decode_header(bytes);
      // A zero or oversized length returns the header alone, and the request is recorded with an
      // empty body.
      if (length == 0 || length > kMaxRequest) return bytes;
      bytes.resize(wire::HEADER_SIZE + length);
      continue;
    }
    // Not all there: the peer stopped sending (this peek saw all it sent), or wait a moment.
    if (peer_done) return bytes.substr(0, got);
    pollfd entry{fd, POLLRDHUP, 0};
    // The 1 ms poll is also the pause between peeks.
    peer_done = ::poll(&entry, 1, 1) > 0 && (entry.revents & (POLLRDHUP | POLLHUP));
  }
  return {};
}

// The request recorded from the bytes of its frame.
ReceivedRequest make_request(const std::string& frame) {
  ReceivedRequest request;
  // A frame shorter than the header gives a short header and an empty body. An empty frame parses
  // to a null json.
  request.header = frame.substr(0, std::min(frame.size(), wire::HEADER_SIZE));
  if (frame.size() > wire::HEADER_SIZE) request.body = frame.substr(wire::HEADER_SIZE);
  parse_request(request);
  return request;
}

// Consumes `count` bytes already peeked.
void consume(int fd, std::size_t count) {
  try {
    // Reads exactly the peeked bytes, draining the request before the reply is written.
    wire::read_exact(fd, count, wire::deadline_after(kRequestWait), "request");
  } catch (const std::exception&) {
    // A client that went away: the request is recorded already.
  }
}

void write_bytes(int fd, const std::string& bytes) {
  try {
    wire::send_all(fd, bytes, wire::deadline_after(kRequestWait));
  } catch (const std::exception&) {
    // The client went away first: nothing more to do for this connection.
  }
}

// Closes `fd` so that its peer sees a reset: with SO_LINGER 0 on TCP; on a Unix socket by
// closing while the request is still unread.
void reset_close(UniqueFd fd) {
  // With linger on and a zero timeout, a TCP close sends a reset instead of a normal shutdown. The
  // setsockopt result is not checked.
  linger option{1, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &option, sizeof option);
  fd.reset();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Actions

Action Action::reply(const Value& reply) { return frame(pyjson::dumps(reply)); }

// The answer travels serialized by pyjson::dumps as the text of the single content item, so the
// client must parse it a second time.
Action Action::tool_answer(const Value& answer, const Value& id) {
  Value reply = reply_envelope(id);
  reply["result"] = {
      {"content", Value::array({{{"type", "text"}, {"text", pyjson::dumps(answer)}}})}};
  return Action::reply(reply);
}

Action Action::tool_error(const std::string& message, const Value& id) {
  Value reply = reply_envelope(id);
  reply["result"] = {{"isError", true},
                     {"content", Value::array({{{"type", "text"}, {"text", message}}})}};
  return Action::reply(reply);
}

Action Action::rpc_error(const Value& error, const Value& id) {
  Value reply = reply_envelope(id);
  reply["error"] = error;
  return Action::reply(reply);
}

Action Action::frame(const std::string& body) { return raw(wire::encode_frame(body)); }

// The header promises `announced` bytes but only `body` follows. For example, announced 100 with a
// 10-byte body leaves the client 90 bytes short.
Action Action::cut_short(std::uint32_t announced, const std::string& body) {
  return raw(wire::encode_header(announced) + body);
}

Action Action::raw(const std::string& bytes, Then then) {
  Action action;
  action.bytes = bytes;
  action.then = then;
  return action;
}

// Writes nothing and keeps the connection open until the daemon is destroyed, so the client waits
// for its own deadline.
Action Action::silence() { return raw("", Then::hold); }

Action Action::close_at_once() { return raw("", Then::close); }

// The request is left unread, so closing a Unix socket with it pending gives the peer a reset.
Action Action::reset() {
  Action action = raw("", Then::reset);
  action.read_request = false;
  return action;
}

// ---------------------------------------------------------------------------------------------
// The daemon

FakeDaemon::FakeDaemon(Transport transport, std::string socket_path)
    : transport_(transport), socket_path_(std::move(socket_path)) {
  // -32601 is the JSON-RPC method-not-found code. The tool is empty when the request named none.
  default_handler_ = [](const ReceivedRequest& request) {
    return Action::rpc_error({{"code", -32601}, {"message", "Unknown tool: " + request.tool}},
                             request_id(request));
  };
  if (transport_ == Transport::unix_socket) {
    if (socket_path_.empty()) {
      // A fresh temporary folder keeps the socket path short and unique. The destructor removes it
      // once the socket file is gone.
      std::string pattern = (fs::temp_directory_path() / "fake-daemon-XXXXXX").string();
      if (!::mkdtemp(pattern.data())) fail("mkdtemp");
      temp_dir_ = pattern;
      socket_path_ = temp_dir_ + "/d.sock";
    }
    listener_ = bound_unix_socket(socket_path_);
  } else {
    listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener_) fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The zero port lets the kernel pick a free one, which getsockname then reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), size) != 0) fail("bind");
    if (::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      fail("getsockname");
    }
    port_ = ntohs(address.sin_port);
  }
  if (::listen(listener_.get(), 64) != 0) fail("listen");
  // The pipe lets the destructor interrupt serve's poll, which otherwise waits forever.
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) fail("pipe");
  wake_read_.reset(wake[0]);
  wake_write_.reset(wake[1]);
  thread_ = std::thread([this] { serve(); });
}

FakeDaemon::~FakeDaemon() {
  // The thread must be joined before held_ and the listener are released, because serve uses both.
  stopping_ = true;
  char byte = 0;
  [[maybe_unused]] ssize_t n = ::write(wake_write_.get(), &byte, 1);
  if (thread_.joinable()) thread_.join();
  held_.clear();
  listener_.reset();
  if (transport_ == Transport::unix_socket) ::unlink(socket_path_.c_str());
  if (!temp_dir_.empty()) ::rmdir(temp_dir_.c_str());
}

std::string FakeDaemon::endpoint() const {
  if (transport_ == Transport::tcp) return "tcp://localhost:" + std::to_string(port_);
  return socket_path_;
}

// Queued actions answer the next requests in order, whatever their tool, ahead of any handler.
void FakeDaemon::push(Action action) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(action));
}

// A second registration for the same tool replaces the first.
void FakeDaemon::on_tool(const std::string& tool, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handlers_[tool] = std::move(handler);
}

void FakeDaemon::on_tool(const std::string& tool, Action action) {
  on_tool(tool, [action](const ReceivedRequest&) { return action; });
}

void FakeDaemon::set_default(Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  default_handler_ = std::move(handler);
}

FakeDaemon::Handler FakeDaemon::answer(const Value& tool_answer) {
  return [tool_answer](const ReceivedRequest& request) {
    return Action::tool_answer(tool_answer, request_id(request));
  };
}

// Offset defaults to 0 and limit to 100. With 250 items, offset 200 gives items 200 to 249 and
// has_more false. Offset 300 clamps its start to 250 and gives an empty page.
FakeDaemon::Handler FakeDaemon::pages(const std::string& items_key, const Value& items) {
  return [items_key, items](const ReceivedRequest& request) {
    const Value args = request.arguments.is_object() ? request.arguments : Value::object();
    std::size_t offset = args.value("offset", std::size_t{0});
    std::size_t limit = args.value("limit", std::size_t{100});
    std::size_t end = std::min(items.size(), offset + limit);
    Value page = Value::array();
    for (std::size_t i = std::min(offset, end); i < end; ++i) page.push_back(items[i]);
    Value answer = {
        {items_key, page}, {"total_count", items.size()}, {"has_more", end < items.size()}};
    return Action::tool_answer(answer, request_id(request));
  };
}

// Returns a copy taken under the lock, so callers can read it while the thread keeps serving.
std::vector<ReceivedRequest> FakeDaemon::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::vector<std::string> FakeDaemon::bodies() const {
  std::vector<std::string> out;
  for (const ReceivedRequest& request : requests()) out.push_back(request.body);
  return out;
}

std::size_t FakeDaemon::connection_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

void FakeDaemon::serve() {
  for (;;) {
    pollfd entries[2] = {{listener_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
    // Other poll errors end the thread; EINTR goes round again.
    if (::poll(entries, 2, -1) < 0 && errno != EINTR) return;
    if (stopping_ || entries[1].revents) return;
    if (!(entries[0].revents & POLLIN)) continue;
    UniqueFd conn(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!conn) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++connections_;
    }
    handle(std::move(conn));
  }
}

// Every request is recorded, including unread ones. The handler runs after the lock is released,
// so it may call push, on_tool or requests without deadlock.
Action FakeDaemon::choose(const ReceivedRequest& request) {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(request);
    if (!queue_.empty()) {
      Action action = std::move(queue_.front());
      queue_.erase(queue_.begin());
      return action;
    }
    auto found = handlers_.find(request.tool);
    handler = found != handlers_.end() ? found->second : default_handler_;
  }
  return handler(request);
}

void FakeDaemon::handle(UniqueFd conn) {
  std::string frame =
      peek_frame(conn.get(), std::chrono::steady_clock::now() + kRequestWait, stopping_);
  Action action = choose(make_request(frame));
  // A reset action skips this, so its request stays in the socket.
  if (action.read_request) consume(conn.get(), frame.size());
  if (!action.bytes.empty()) write_bytes(conn.get(), action.bytes);
  switch (action.then) {
    // The connection closes when conn goes out of scope.
    case Action::Then::close: return;
    case Action::Then::reset: reset_close(std::move(conn)); return;
    // Held connections stay open until the destructor clears held_.
    case Action::Then::hold: {
      std::lock_guard<std::mutex> lock(mutex_);
      held_.push_back(std::move(conn));
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Helpers for connection failures

StalledListener::StalledListener(const std::string& path) : path_(path) {
  listener_ = bound_unix_socket(path_);
  // With a backlog of 0, the filler's never-accepted connection occupies the listen queue.
  if (::listen(listener_.get(), 0) != 0) fail("listen");
  filler_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!filler_) fail("socket");
  sockaddr_un address = unix_address(path_);
  if (::connect(filler_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    fail("connect " + path_);
  }
}

// Only the path needs removing; the two sockets close with their members.
StalledListener::~StalledListener() { ::unlink(path_.c_str()); }

// The socket is bound but never listens, and its descriptor closes at the end of the statement.
// This leaves a socket file with nothing behind it, so connecting to it fails.
void make_stale_socket(const std::string& path) { bound_unix_socket(path); }

}  // namespace plovet::testing
