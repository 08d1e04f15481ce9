#pragma once
// The daemon: serves the query engine for one repository at the endpoint the client derives
// (plovet::core::toolwire::daemon_endpoint), one JSON-RPC "tools/call" request per connection
// in the shared frame (toolwire_frame.hpp).
//
// Safety: the socket is created with mode 0600; a stale socket of the same user at the path is
// replaced, anything else there (a live daemon, another user's socket, a link, a file) makes the
// start fail; every connection's peer must be the daemon's own user; a request is cut off when
// its frame announces more than 1 MiB or does not arrive whole within the read time-out;
// connections are served by threads of their own, so one idle client never blocks the others,
// and a malformed request only ends its own connection. The index is refreshed in the
// background, so answers follow the working tree; the whole answers of paged queries are kept
// between their pages (answer_cache.hpp).

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "talmeq_ostrel/answer_cache.hpp"
#include "talmeq_ostrel/store.hpp"

namespace talmeq_ostrel::daemon {

namespace fs = std::filesystem;

// A daemon that cannot start; what() is the message for the user.
struct DaemonError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Settings {
  fs::path root;                                     // the repository the daemon serves
  std::string endpoint;                              // the socket path
  std::chrono::milliseconds request_timeout{10000};  // the whole request must arrive in this time
  std::chrono::milliseconds write_timeout{30000};
  std::size_t max_request = 1024 * 1024;
  std::size_t max_connections = 64;
  std::chrono::milliseconds refresh_interval{2000};
};

// What an existing entry at the socket path is, judged from its lstat: a socket of `uid` (which
// may be stale) or something the daemon must not touch.
enum class Existing { own_socket, foreign };
Existing classify(const struct stat& st, uid_t uid);

// Builds or refreshes the index, takes the socket path, and serves until SIGTERM or SIGINT;
// `ready` is called once the socket accepts connections. Removes its socket on the way out.
// Throws DaemonError when another daemon serves the root or the path holds something else, and
// store::StoreError when the index cannot be built.
void serve(const Settings& settings, const std::function<void()>& ready);

// The reply body (JSON-RPC 2.0) to one request body. "tools/call" answers with
// result.content[0].text holding the tool's JSON answer, a tool failure with result.isError;
// malformed JSON is -32700, a request that is not a JSON-RPC call -32600, another method -32601,
// wrong params, an unknown tool or bad arguments -32602, an index failure -32603. The pages of a
// paged query are served from `answers` where it holds them.
std::string handle_request(std::string_view body, const store::Db& db, const fs::path& root,
                           answer_cache::AnswerCache& answers);

}  // namespace talmeq_ostrel::daemon
