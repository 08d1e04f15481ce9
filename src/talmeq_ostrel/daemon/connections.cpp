// The daemon's client connections: a thread per served connection, and the busy replies to those
// beyond the limit.

#include "talmeq_ostrel/daemon/connections.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <sys/socket.h>

#include "plovet/base/log.hpp"

namespace talmeq_ostrel::daemon {

namespace {

namespace wire = plovet::core::toolwire;

auto logger() { return plovet::base::get_logger("talmeq_ostrel.daemon"); }

enum class Read { more, closed };

// Reads what is there now on `fd` and drops it: `closed` once the peer closed its end or the
// connection failed, `more` when nothing further has arrived yet.
Read drop_available(int fd) {
  char buf[65536];
  while (true) {
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Read::more;
    return Read::closed;
  }
}

}  // namespace

void drain(int fd, Deadline deadline) {
  while (drop_available(fd) == Read::more) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - wire::Clock::now());
    if (left.count() <= 0) return;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return;
  }
}

Connections::~Connections() { finish(); }

bool Connections::start(UniqueFd& fd, std::function<void(int)> serve) {
  std::list<Connection> ended;
  bool started = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      auto next = std::next(it);
      if (!it->fd) ended.splice(ended.end(), connections_, it);
      it = next;
    }
    if (!finishing_ && open_ < max_) {
      Connection& conn = connections_.emplace_back();
      conn.fd = std::move(fd);
      try {
        conn.thread = std::thread([this, &conn, serve = std::move(serve)] {
          serve(conn.fd.get());
          std::lock_guard<std::mutex> done(mutex_);
          conn.fd.reset();
          --open_;
        });
        ++open_;
        ++started_;
        started = true;
      } catch (const std::system_error& e) {
        // A passing shortage: this client is turned away, the next one may be served.
        logger()->warn("cannot start a thread for a connection: {}", e.what());
        fd = std::move(conn.fd);
        connections_.pop_back();
      }
    }
  }
  // Outside the lock, which the ending threads take on their way out.
  join_all(ended);
  return started;
}

std::size_t Connections::open() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

std::uint64_t Connections::started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

void Connections::join_all(std::list<Connection>& ended) {
  // Each has left its last lock: it ends without waiting for anything.
  for (auto& conn : ended)
    if (conn.thread.joinable()) conn.thread.join();
  ended.clear();
}

void Connections::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
    for (auto& conn : connections_)
      if (conn.fd) ::shutdown(conn.fd.get(), SHUT_RDWR);
  }
  // Nothing erases entries once finishing_ is set, so the list can be walked without the lock
  // that the ending threads take.
  for (auto& conn : connections_)
    if (conn.thread.joinable()) conn.thread.join();
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.clear();
}

void TurnedAway::add(UniqueFd fd, std::string_view reply) {
  std::string frame = wire::encode_frame(reply);
  // A few bytes into an empty socket buffer: the send does not wait and is not cut short.
  [[maybe_unused]] ssize_t n =
      ::send(fd.get(), frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(fd.get(), SHUT_WR);
  if (kept_.size() >= max_) {
    // The reply is there for the client to read; only a request it sends later may fail.
    logger()->warn("closed a connection at once: too many clients are waiting to be turned away");
    drop_available(fd.get());
    return;
  }
  kept_.push_back({std::move(fd), wire::deadline_after(linger_)});
}

void TurnedAway::watch(std::vector<pollfd>& fds) const {
  for (const auto& k : kept_) fds.push_back({k.fd.get(), POLLIN, 0});
}

void TurnedAway::serve(const std::vector<pollfd>& fds, std::size_t first) {
  auto now = wire::Clock::now();
  for (std::size_t i = 0; i < kept_.size() && first + i < fds.size(); ++i) {
    bool closed = fds[first + i].revents != 0 && drop_available(kept_[i].fd.get()) == Read::closed;
    if (closed || now >= kept_[i].until) kept_[i].fd.reset();
  }
  std::erase_if(kept_, [](const Kept& k) { return !k.fd; });
}

int TurnedAway::next_timeout_ms() const {
  if (kept_.empty()) return -1;
  auto first = std::min_element(kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) {
                 return a.until < b.until;
               })->until;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(first - wire::Clock::now());
  return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

}  // namespace talmeq_ostrel::daemon
