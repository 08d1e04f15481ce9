#pragma once
// The daemon: serves the query engine for one repository at the endpoint the client derives
// (plovet::core::toolwire::daemon_endpoint), one JSON-RPC "tools/call" request per connection
// in the shared frame (toolwire_frame.hpp).
//
// Safety: the socket is created with mode 0600; a stale socket of the same user at the path is
// replaced, anything else there (a live daemon, another user's socket, a link, a file) makes the
// start fail; every connection's peer must be the daemon's own user; a request is cut off when
// its frame announces more than 1 MiB (it gets the "Request too large" error frame) or does not
// arrive whole within the read time-out; connections are served by threads of their own, so one
// idle client never blocks the others, and a malformed request only ends its own connection. At
// most `max_connections` are served at once: a client beyond them gets the "busy" error frame
// (daemon_connections.hpp). The index is refreshed in the background while the daemon goes on
// answering from the index as it stands, so answers follow the working tree; a new index file
// at the index path (the folder removed and built anew) is read from the next query on
// (daemon_readers.hpp). The whole answers of paged queries are kept between their pages
// (answer_cache.hpp).
//
// Stopping: SIGTERM or SIGINT ends the daemon. A refresh under way is cut short between files
// and between ctags batches (the index stays as it was), open connections are woken and their
// threads joined, and the socket is removed before the process ends.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "plovet/core/toolwire.hpp"
#include "talmeq_ostrel/store/store.hpp"
#include "talmeq_ostrel/tools/answer_cache.hpp"
#include "talmeq_ostrel/tools/engine.hpp"

namespace talmeq_ostrel::daemon {

namespace fs = std::filesystem;

// A daemon that cannot start; what() is the message for the user.
struct DaemonError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A daemon that does not start because another daemon serves the root, or is starting for it.
struct AlreadyRunning : DaemonError {
  using DaemonError::DaemonError;
};

struct Settings {
  fs::path root;                                     // the repository the daemon serves
  std::string endpoint;                              // the socket path
  std::chrono::milliseconds request_timeout{10000};  // the whole request must arrive in this time
  std::chrono::milliseconds write_timeout{30000};
  std::size_t max_request = 1024 * 1024;
  std::size_t max_connections = 64;
  // Clients turned away that the daemon keeps until they have sent their request and gone (within
  // the usual limit of 1024 open files, with the connections served).
  std::size_t max_turned_away = 256;
  std::chrono::milliseconds refresh_interval{2000};
  // How long a client that was turned away may take to send its request and go.
  std::chrono::milliseconds turn_away_linger{2000};
};

// JSON-RPC error codes of the daemon's own (beyond those of JSON-RPC itself).
inline constexpr int BUSY_ERROR = plovet::core::toolwire::DAEMON_BUSY_ERROR;

// The method that asks a daemon who it is: its result is {"pid", "root"}, the daemon's process
// id and the repository it serves. `daemon stop` signals only a process that names itself so.
inline constexpr const char* IDENTIFY_METHOD = "daemon/identify";

// <root>/.talmeq-ostrel/daemon.lock: the daemon of the root holds an flock on it all its life.
fs::path lock_file(const fs::path& root);

// What an existing entry at the socket path is, judged from its lstat: a socket of `uid` (which
// may be stale) or something the daemon must not touch.
enum class Existing { own_socket, foreign };
Existing classify(const struct stat& st, uid_t uid);

// Builds or refreshes the index, takes the socket path, and serves until SIGTERM or SIGINT;
// `ready` is called once the socket accepts connections. Removes its socket on the way out.
// From the first build on, SIGTERM and SIGINT are blocked in the calling thread and every thread
// it starts (and so in the programs those run), and taken from a signalfd instead: no handler
// of a running child's signal relay can keep a stop request from the daemon.
// A daemon whose root is removed or replaced by another folder ends at its next turn, as on
// SIGTERM.
// An index that cannot be refreshed as the daemon starts (a full disk, a read-only index, another
// process that holds the writers' lock) is served as it stands, stale (index-status and the
// answers' "warning" say so) until a refresh succeeds.
// Throws AlreadyRunning when another daemon serves the root, DaemonError when the path holds
// something else, store::StoreError when there is no index and none can be built (indexer::LockBusy
// when another process holds the writers' lock all the while a writer waits), and
// store::TrackedIndexError when git tracks the index folder.
void serve(const Settings& settings, const std::function<void()>& ready);

// The reply body (JSON-RPC 2.0) to one request body. "tools/call" answers with
// result.content[0].text holding the tool's JSON answer, a tool failure with result.isError;
// malformed JSON is -32700, a request that is not a JSON-RPC call -32600, another method -32601,
// wrong params, an unknown tool or bad arguments -32602, an index failure -32603. IDENTIFY_METHOD
// answers this process's id and `root`. The pages of a paged query are served from `answers`
// where it holds them; `index` names the file `db` reads (AnswerCache::call). A long query asks
// `abandoned` (when set) between its steps and stops when it says that no one waits any more.
// While `stale` says the index could not be refreshed, index-status says so and every answer that
// is an object carries the member "warning" (engine::stale_warning).
std::string handle_request(std::string_view body, const store::Db& db, const fs::path& root,
                           answer_cache::AnswerCache& answers, const std::string& index = "",
                           const std::function<bool()>& abandoned = {},
                           const engine::Staleness* stale = nullptr);

// Whether the client of the connection `fd`, which has sent its request, has gone: it closed
// the connection or the connection failed. Never waits.
bool client_gone(int fd);

// The reply body of a JSON-RPC error with the id null, for a request that was not read.
std::string error_reply(int code, const std::string& message);

}  // namespace talmeq_ostrel::daemon
