#pragma once
// The daemon's client connections: those it serves, each on a thread of its own, and those it
// turns away while it serves as many as it may.
//
// A connection is an object of its own that owns its socket and its thread, so the count of open
// connections never depends on descriptor numbers (which the system hands out again as soon as a
// socket is closed). A client that is turned away still gets a reply frame: its request is read
// and dropped before the socket closes, because closing a socket with unread data makes the
// client's write fail with a broken pipe (or its close report a reset) instead of showing the
// reply.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <poll.h>

#include "plovet/base/unique_fd.hpp"
#include "plovet/core/toolwire_frame.hpp"

namespace talmeq_ostrel::daemon {

using plovet::base::UniqueFd;
using Deadline = plovet::core::toolwire::Deadline;

// Reads and drops what the peer sends on `fd` until it closes its end, the connection fails or
// `deadline` passes. Never throws.
void drain(int fd, Deadline deadline);

// The connections being served, at most `max` at any moment. Every member may be called from
// several threads at once.
class Connections {
 public:
  explicit Connections(std::size_t max) : max_(max) {}
  // finish()
  ~Connections();
  Connections(const Connections&) = delete;
  Connections& operator=(const Connections&) = delete;

  // Serves the socket `fd` by `serve(fd)` on a thread of its own and returns true; the socket is
  // closed once `serve` returns. When `max` connections are open already, the daemon is
  // finishing, or no thread can be started now (the system's threads or memory ran out), returns
  // false and leaves `fd` with the caller. Never throws std::system_error.
  bool start(UniqueFd& fd, std::function<void(int)> serve);
  // The number of connections open now.
  std::size_t open() const;
  // The number of connections started so far.
  std::uint64_t started() const;
  // Shuts down every open socket (a wait on it ends at once), then joins every connection's
  // thread. Later start() calls refuse.
  void finish();

 private:
  struct Connection {
    UniqueFd fd;  // closed (and -1) once served
    std::thread thread;
  };
  // Joins the threads of `ended`, connections taken out of the list once served, and forgets
  // them. The caller does not hold the lock.
  static void join_all(std::list<Connection>& ended);

  std::size_t max_;
  mutable std::mutex mutex_;
  std::list<Connection> connections_;
  std::size_t open_ = 0;
  std::uint64_t started_ = 0;
  bool finishing_ = false;
};

// Connections turned away: each is sent `reply` at once, then what its client sends is read and
// dropped until the client closes or `linger` has passed. Kept in the accept loop's poll, so a
// refusal costs no thread; at most `max` at a time (beyond that a socket is closed once the reply
// is sent).
class TurnedAway {
 public:
  TurnedAway(std::size_t max, std::chrono::milliseconds linger) : max_(max), linger_(linger) {}
  // Sends `reply` as one frame on `fd` (never waiting) and keeps the socket until its client
  // is done.
  void add(UniqueFd fd, std::string_view reply);
  // Appends one entry per kept socket to `fds`, in the order serve() expects them.
  void watch(std::vector<pollfd>& fds) const;
  // Reads what arrived on the sockets reported in `fds`[`first`...] (as watch() put them there)
  // and closes those whose client closed or whose time is up.
  void serve(const std::vector<pollfd>& fds, std::size_t first);
  // Milliseconds until the first kept socket's time is up; -1 when none is kept.
  int next_timeout_ms() const;
  std::size_t size() const { return kept_.size(); }

 private:
  struct Kept {
    UniqueFd fd;
    Deadline until;
  };
  std::size_t max_;
  std::chrono::milliseconds linger_;
  std::vector<Kept> kept_;
};

}  // namespace talmeq_ostrel::daemon
