#include "talmeq_ostrel/daemon.hpp"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "plovet/base/log.hpp"
#include "plovet/base/unique_fd.hpp"
#include "plovet/core/toolwire_frame.hpp"
#include "talmeq_ostrel/change_watch.hpp"
#include "talmeq_ostrel/indexer.hpp"

namespace talmeq_ostrel::daemon {

namespace {

using plovet::base::UniqueFd;
namespace wire = plovet::core::toolwire;

auto logger() { return plovet::base::get_logger("talmeq_ostrel.daemon"); }

// The write end of the self-pipe the signal handler wakes the accept loop with.
std::atomic<int> g_wake_fd{-1};

extern "C" void on_stop_signal(int) {
  int fd = g_wake_fd.load();
  if (fd >= 0) {
    char byte = 's';
    [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
  }
}

// Reader connections shared by the connection threads, opened on demand.
class ReaderPool {
 public:
  explicit ReaderPool(fs::path root) : root_(std::move(root)) {}
  store::Db take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        store::Db db = std::move(idle_.back());
        idle_.pop_back();
        return db;
      }
    }
    return store::Db::open(root_, false);
  }
  void give_back(store::Db db) {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(std::move(db));
  }

 private:
  fs::path root_;
  std::mutex mutex_;
  std::vector<store::Db> idle_;
};

// The daemon's hold on its root: one daemon per root.
UniqueFd lock_root(const fs::path& root) {
  store::make_index_dir(root);
  fs::path path = store::index_dir(root) / "daemon.lock";
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) throw DaemonError("cannot open " + path.string() + ": " + std::strerror(errno));
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
    throw DaemonError("talmeq-ostrel daemon already running for " + root.string());
  return fd;
}

sockaddr_un address_of(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) throw DaemonError("socket path too long: " + path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

// Clears the way for the socket: a stale socket of this user goes; anything else refuses.
void clear_path(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    throw DaemonError("cannot examine " + path + ": " + std::strerror(errno));
  }
  if (classify(st, ::geteuid()) != Existing::own_socket)
    throw DaemonError("Refusing to start: " + path + " exists and is not a socket of this user");
  UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr = address_of(path);
  if (::connect(probe.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
    throw DaemonError("talmeq-ostrel daemon already running at " + path);
  if (errno != ECONNREFUSED)
    throw DaemonError("Refusing to start: " + path + " answers with " + std::strerror(errno));
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw DaemonError("cannot remove the stale socket " + path + ": " + std::strerror(errno));
}

// The listening socket, created with mode 0600 (umask 077 while it is bound).
UniqueFd listen_at(const std::string& path, ino_t& inode) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) throw DaemonError(std::string("cannot create a socket: ") + std::strerror(errno));
  sockaddr_un addr = address_of(path);
  mode_t old = ::umask(077);
  int rc = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int err = errno;
  ::umask(old);
  if (rc != 0) throw DaemonError("cannot bind " + path + ": " + std::strerror(err));
  ::chmod(path.c_str(), 0600);
  struct stat st {};
  ::lstat(path.c_str(), &st);
  inode = st.st_ino;
  if (::listen(fd.get(), 128) != 0)
    throw DaemonError("cannot listen at " + path + ": " + std::strerror(errno));
  return fd;
}

bool peer_is_us(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

// One connection: one request frame in (bounded in size and time), one reply frame out.
void serve_connection(UniqueFd fd, const Settings& s, ReaderPool& pool,
                      answer_cache::AnswerCache& answers) {
  try {
    auto deadline = wire::deadline_after(s.request_timeout);
    std::uint32_t length = wire::read_frame_header(fd.get(), deadline, "request");
    if (length > s.max_request) {
      std::string reply =
          R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32600, "message": "Request too large"}})";
      wire::write_frame(fd.get(), reply, wire::deadline_after(s.write_timeout));
      return;
    }
    std::string body = wire::read_frame_body(fd.get(), length, s.max_request, deadline, "request");
    store::Db db = pool.take();
    std::string reply = handle_request(body, db, s.root, answers);
    pool.give_back(std::move(db));
    wire::write_frame(fd.get(), reply, wire::deadline_after(s.write_timeout));
    answers.compact();
  } catch (const std::exception& e) {
    logger()->info("connection dropped: {}", e.what());
  }
}

// Refreshes the index every interval until `stop` is set, then calls `after_turn`; a busy
// writers' lock skips a refresh.
class Refresher {
 public:
  Refresher(const Settings& s, std::function<void()> after_turn)
      : after_turn_(std::move(after_turn)), thread_([this, &s] { loop(s); }) {}
  ~Refresher() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  // Each turn refreshes when the watch saw a change since the last refresh; without a watch (no
  // inotify, or its watches ran out) when the poll timer says so. The first turn refreshes, for
  // what changed before the watch began.
  void loop(const Settings& s) {
    auto watch = change_watch::ChangeWatch::open(s.root);
    if (!watch) logger()->info("no inotify watch on the tree: polling for changes");
    change_watch::PollTimer timer(s.refresh_interval);
    bool pending = true;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, s.refresh_interval, [this] { return stop_; })) {
      lock.unlock();
      if (watch && watch->broken()) {
        logger()->info("a new folder could not be watched: polling for changes");
        watch.reset();
      }
      pending = (watch ? watch->changed() : timer.due()) || pending;
      try {
        auto start = change_watch::PollTimer::Clock::now();
        if (auto writer = pending ? indexer::WriterLock::try_acquire(s.root) : std::nullopt) {
          indexer::refresh(s.root);
          timer.refreshed(start);
          pending = false;
        }
      } catch (const std::exception& e) {
        logger()->warn("refresh failed: {}", e.what());
      }
      after_turn_();
      lock.lock();
    }
  }
  std::function<void()> after_turn_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// Tracks the connection threads, so the daemon can wait for them on the way out.
class Connections {
 public:
  ~Connections() { finish(); }
  bool full(std::size_t max) {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_.size() >= max;
  }
  void start(UniqueFd fd, const Settings& s, ReaderPool& pool, answer_cache::AnswerCache& answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++started_;
    int raw = fd.get();
    open_.insert(raw);
    std::thread([this, raw, fd = std::move(fd), &s, &pool, &answers]() mutable {
      serve_connection(std::move(fd), s, pool, answers);
      std::lock_guard<std::mutex> lock(mutex_);
      open_.erase(raw);
      done_.notify_all();
    }).detach();
  }
  // The number of connections started so far.
  std::uint64_t started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }
  // Wakes every connection still waiting and waits until all have ended.
  void finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    done_.wait(lock, [this] { return open_.empty(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::set<int> open_;
  std::uint64_t started_ = 0;
};

// The socket file: removed on the way out, but only while it is still this daemon's (not one a
// later daemon made at the same path).
class SocketFile {
 public:
  SocketFile(std::string path, ino_t inode) : path_(std::move(path)), inode_(inode) {}
  ~SocketFile() {
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_) ::unlink(path_.c_str());
  }

 private:
  std::string path_;
  ino_t inode_;
};

void accept_loop(int listen_fd, int wake_fd, const Settings& s, ReaderPool& pool,
                 answer_cache::AnswerCache& answers, Connections& conns) {
  while (true) {
    pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw DaemonError(std::string("poll failed: ") + std::strerror(errno));
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    UniqueFd fd(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (!fd) continue;
    if (!peer_is_us(fd.get())) {
      logger()->warn("refused a connection from another user");
      continue;
    }
    if (conns.full(s.max_connections)) continue;  // closed at once: the client falls back
    conns.start(std::move(fd), s, pool, answers);
  }
}

}  // namespace

Existing classify(const struct stat& st, uid_t uid) {
  return S_ISSOCK(st.st_mode) && st.st_uid == uid ? Existing::own_socket : Existing::foreign;
}

void serve(const Settings& s, const std::function<void()>& ready) {
  UniqueFd root_lock = lock_root(s.root);
  indexer::refresh_locked(s.root);
  clear_path(s.endpoint);
  ino_t inode = 0;
  UniqueFd listener = listen_at(s.endpoint, inode);
  SocketFile socket_file(s.endpoint, inode);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) throw DaemonError("cannot create a pipe");
  UniqueFd wake_read(pipe_fds[0]), wake_write(pipe_fds[1]);
  g_wake_fd = wake_write.get();
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  ReaderPool pool(s.root);
  answer_cache::AnswerCache answers;
  Connections conns;
  // The work of a large answer takes memory that the heaps keep once it is free. A daemon that has
  // served nothing for a whole turn gives it back, once; during a run of queries it stays, to be
  // used again without the cost of mapping it anew.
  // The answers a burst kept go too once no page was cut from them for half a minute, so the
  // memory is back at its idle level within a minute of the burst.
  std::uint64_t seen = 0, trimmed = 0;
  auto trim_when_idle = [&conns, &answers, &seen, &trimmed] {
    std::uint64_t now = conns.started();
    if (now == seen && (answers.forget_stale(std::chrono::seconds(30)) || now != trimmed)) {
      ::malloc_trim(0);
      trimmed = now;
    }
    seen = now;
  };
  {
    Refresher refresher(s, trim_when_idle);
    ready();
    accept_loop(listener.get(), wake_read.get(), s, pool, answers, conns);
    listener.reset();
    conns.finish();
  }
  g_wake_fd = -1;
}

}  // namespace talmeq_ostrel::daemon
