// The daemon's life: its endpoint and lock, the accept loop, refreshes of the index when the tree
// changes, and the stop.

#include "talmeq_ostrel/daemon/daemon.hpp"

#include <atomic>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "plovet/base/log.hpp"
#include "plovet/base/unique_fd.hpp"
#include "plovet/core/toolwire_frame.hpp"
#include "talmeq_ostrel/daemon/change_watch.hpp"
#include "talmeq_ostrel/daemon/connections.hpp"
#include "talmeq_ostrel/daemon/freshness.hpp"
#include "talmeq_ostrel/daemon/readers.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/store/tree_snapshot.hpp"

namespace talmeq_ostrel::daemon {

namespace {

using plovet::base::UniqueFd;
namespace wire = plovet::core::toolwire;

auto logger() { return plovet::base::get_logger("talmeq_ostrel.daemon"); }

// The daemon's hold on its root: one daemon per root.
UniqueFd lock_root(const fs::path& root) {
  store::make_index_dir(root);
  fs::path path = lock_file(root);
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) throw DaemonError("cannot open " + path.string() + ": " + std::strerror(errno));
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
    throw AlreadyRunning("talmeq-ostrel daemon already running for " + root.string());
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
    throw AlreadyRunning("talmeq-ostrel daemon already running at " + path);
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

// One connection: one request frame in (bounded in size and time), one reply frame out. A
// request that is too large is answered all the same and then read to its end (or until the
// time-out), so the client sees the reply rather than a broken pipe.
void serve_connection(int fd, const Settings& s, ReaderPool& pool,
                      answer_cache::AnswerCache& answers, const Freshness& freshness) {
  try {
    auto deadline = wire::deadline_after(s.request_timeout);
    std::uint32_t length = wire::read_frame_header(fd, deadline, "request");
    if (length > s.max_request) {
      wire::write_frame(fd, error_reply(-32600, "Request too large"),
                        wire::deadline_after(s.write_timeout));
      ::shutdown(fd, SHUT_WR);
      drain(fd, deadline);
      return;
    }
    std::string body = wire::read_frame_body(fd, length, s.max_request, deadline, "request");
    std::string reply;
    try {
      Reader reader = pool.take();
      std::optional<engine::Staleness> stale = freshness.stale();
      reply = handle_request(
          body, reader.db, s.root, answers, reader.file.text(), [fd] { return client_gone(fd); },
          stale ? &*stale : nullptr);
      pool.give_back(std::move(reader));
    } catch (const store::StoreError& e) {
      reply = error_reply(-32603, std::string("Internal error: ") + e.what());
    }
    wire::write_frame(fd, reply, wire::deadline_after(s.write_timeout));
    answers.compact();
  } catch (const std::exception& e) {
    logger()->info("connection dropped: {}", e.what());
  }
}

// How long another process may hold the writers' lock while a refresh waits before the index is
// called stale: far longer than any refresh of a command-line query.
constexpr long long kStuckWriterSeconds = 10;

// Refreshes the index after each change of the tree until it is stopped, then calls
// `after_turn`; a busy writers' lock puts a refresh off to the next turn. A stop request cuts a
// refresh under way short. `freshness` hears of each refresh that fails, and of one put off while
// another process has held the lock for kStuckWriterSeconds, until a refresh succeeds.
class Refresher {
 public:
  Refresher(const Settings& s, Freshness& freshness, std::function<void()> after_turn)
      : freshness_(freshness),
        after_turn_(std::move(after_turn)),
        stop_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        thread_([this, &s] { loop(s); }) {}
  ~Refresher() {
    request_stop();
    thread_.join();
  }
  // Asks the refresh thread to end; the destructor waits for it.
  void request_stop() {
    stopping_ = true;
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(stop_fd_.get(), &one, sizeof one);
  }

 private:
  // How long a turn waits after the first change it sees, so that a burst of changes (a checkout,
  // a build) makes one refresh.
  static constexpr int kSettleMs = 100;

  // Waits for a turn: a change seen by the watch (`watch_fd`, -1 without one) and then kSettleMs
  // more, or `interval` without one. False once a stop was asked for.
  bool wait_for_turn(int watch_fd, std::chrono::milliseconds interval) {
    pollfd fds[2] = {{stop_fd_.get(), POLLIN, 0}, {watch_fd, POLLIN, 0}};
    while (::poll(fds, 2, static_cast<int>(interval.count())) < 0 && errno == EINTR) {
    }
    if (fds[1].revents & POLLIN)
      while (::poll(fds, 1, kSettleMs) < 0 && errno == EINTR) {
      }
    return !stopping_;
  }

  // Each turn refreshes when the watch saw a change since the last refresh, or a file of git's
  // that the record of the tree depends on changed; without a watch (no inotify, or its watches
  // ran out) when the poll timer says so. The first turn comes at once and refreshes, for what
  // changed before the watch began.
  void loop(const Settings& s) {
    auto watch = change_watch::ChangeWatch::open(s.root);
    if (!watch) logger()->info("no inotify watch on the tree: polling for changes");
    change_watch::PollTimer timer(s.refresh_interval);
    bool pending = true;
    do {
      if (watch && watch->broken()) {
        logger()->info("a new folder could not be watched: polling for changes");
        watch.reset();
      }
      // Git's files are not watched (.git is busy with what never alters the index): looked at
      // each turn.
      bool git_changed = watch && tree_snapshot::git_files_changed(s.root);
      if (git_changed) watch->rewatch();
      pending = (watch ? watch->changed() || git_changed : timer.due()) || pending;
      try {
        auto start = change_watch::PollTimer::Clock::now();
        if (auto writer = pending ? indexer::WriterLock::try_acquire(s.root) : std::nullopt) {
          indexer::refresh(s.root, {.stop = &stopping_});
          timer.refreshed(start);
          pending = false;
          freshness_.refreshed();
        } else if (pending) {
          put_off(s.root);
        }
      } catch (const indexer::Cancelled&) {
        logger()->info("refresh stopped: the daemon is ending");
      } catch (const std::exception& e) {
        logger()->warn("refresh failed: {}", e.what());
        freshness_.failed(e.what(), std::time(nullptr));
      }
      after_turn_();
    } while (wait_for_turn(watch ? watch->fd() : -1, s.refresh_interval));
  }
  // A refresh put off because another process holds the writers' lock: stale once it has held
  // the lock for kStuckWriterSeconds.
  void put_off(const fs::path& root) {
    std::optional<indexer::LockHolder> holder = indexer::lock_holder(root);
    if (holder && holder->seconds >= kStuckWriterSeconds)
      freshness_.failed(holder->text, std::time(nullptr) - holder->seconds);
  }

  Freshness& freshness_;
  std::function<void()> after_turn_;
  std::atomic<bool> stopping_{false};  // read by the refresh between files and batches
  UniqueFd stop_fd_;                   // readable once a stop was asked for
  std::thread thread_;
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

// SIGTERM and SIGINT blocked for the life of the object (in the calling thread, and so in every
// thread and child started meanwhile), readable from a signalfd instead.
class StopSignals {
 public:
  StopSignals() {
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, SIGTERM);
    ::sigaddset(&set, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
    fd_.reset(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!fd_) {
      ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
      throw DaemonError(std::string("cannot create a signalfd: ") + std::strerror(errno));
    }
  }
  // Takes the signals that came, so none acts once they are unblocked again.
  ~StopSignals() {
    taken();
    fd_.reset();
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  int fd() const { return fd_.get(); }
  // Reads the signals that have come; true when there was one.
  bool taken() {
    bool any = false;
    signalfd_siginfo info{};
    while (::read(fd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) any = true;
    return any;
  }

 private:
  sigset_t saved_;
  UniqueFd fd_;
};

// Accepts one connection and serves it, or turns it away with the "busy" error frame when the
// daemon serves as many as it may.
void accept_one(int listen_fd, const Settings& s, ReaderPool& pool,
                answer_cache::AnswerCache& answers, const Freshness& freshness, Connections& conns,
                TurnedAway& turned) {
  UniqueFd fd(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
  if (!fd) return;
  if (!peer_is_us(fd.get())) {
    logger()->warn("refused a connection from another user");
    return;
  }
  bool served = conns.start(fd, [&s, &pool, &answers, &freshness](int conn_fd) {
    serve_connection(conn_fd, s, pool, answers, freshness);
  });
  if (served) return;
  logger()->info("turned a client away: {} connections are open", conns.open());
  turned.add(std::move(fd),
             error_reply(BUSY_ERROR, "Server busy: " + std::to_string(s.max_connections) +
                                         " connections are open; try again shortly"));
}

// Serves until a stop signal arrives (SIGTERM or SIGINT, through `signals`).
void accept_loop(int listen_fd, StopSignals& signals, const Settings& s, ReaderPool& pool,
                 answer_cache::AnswerCache& answers, const Freshness& freshness,
                 Connections& conns) {
  TurnedAway turned(s.max_turned_away, s.turn_away_linger);
  std::vector<pollfd> fds;
  while (true) {
    fds = {{listen_fd, POLLIN, 0}, {signals.fd(), POLLIN, 0}};
    turned.watch(fds);
    if (::poll(fds.data(), fds.size(), turned.next_timeout_ms()) < 0) {
      if (errno == EINTR) continue;
      throw DaemonError(std::string("poll failed: ") + std::strerror(errno));
    }
    if (fds[1].revents && signals.taken()) return;
    turned.serve(fds, 2);
    if (fds[0].revents & POLLIN) accept_one(listen_fd, s, pool, answers, freshness, conns, turned);
  }
}

// The folder `root` as it is now: its device and inode, or {0, 0} when it is gone.
std::pair<dev_t, ino_t> folder_identity(const fs::path& root) {
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {0, 0};
  return {st.st_dev, st.st_ino};
}

// The heap settings of a process that serves bursts of large answers on many threads and then
// waits, idle, for a long time. glibc's defaults let it keep hundreds of MB: every connection
// thread may get a heap of its own (up to 8 per core), a freed large block raises the size below
// which blocks come from those heaps and the size a heap's free end must reach before it shrinks,
// and malloc_trim shrinks only the main heap's end. So: at most 8 heaps, blocks of 1 MiB and more
// mapped apart (their memory goes back when they are freed), and a heap's free end given back
// beyond 128 KiB. Set before any thread starts; fixed values also stop the raising.
void set_heap_limits() {
  ::mallopt(M_ARENA_MAX, 8);
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 128 << 10);
}

}  // namespace

bool client_gone(int fd) {
  // A client that only closed its sending side (POLLRDHUP) still waits for the reply.
  pollfd p{fd, 0, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

fs::path lock_file(const fs::path& root) { return store::index_dir(root) / "daemon.lock"; }

Existing classify(const struct stat& st, uid_t uid) {
  return S_ISSOCK(st.st_mode) && st.st_uid == uid ? Existing::own_socket : Existing::foreign;
}

namespace {

// The first refresh of a daemon. When another process holds the writers' lock and an index is
// there, the daemon serves it at once, stale until a refresh of its own succeeds; without an index
// it waits for the lock as long as a writer would (indexer::LockBusy).
void first_refresh(const Settings& s, Freshness& freshness) {
  std::optional<indexer::WriterLock> lock = indexer::WriterLock::try_acquire(s.root);
  if (!lock) {
    if (std::optional<indexer::LockHolder> holder = indexer::lock_holder(s.root)) {
      try {
        store::Db::open(s.root, false);
        logger()->warn("{}: serving the index as it stands", holder->text);
        freshness.failed(holder->text, std::time(nullptr) - holder->seconds);
        return;
      } catch (const store::TrackedIndexError&) {
        throw;
      } catch (const store::StoreError&) {
        // No index to serve yet: wait for the lock.
      }
    }
    lock.emplace(indexer::WriterLock::acquire(s.root));
  }
  try {
    indexer::refresh(s.root);
  } catch (const store::TrackedIndexError&) {
    throw;
  } catch (const store::StoreError& e) {
    // A full disk, a read-only index: an index that is there is served as it stands.
    try {
      store::Db::open(s.root, false);
    } catch (const store::StoreError&) {
      throw e;
    }
    logger()->warn("refresh failed: {}: serving the index as it stands", e.what());
    freshness.failed(e.what(), std::time(nullptr));
  }
}

}  // namespace

void serve(const Settings& s, const std::function<void()>& ready) {
  set_heap_limits();
  UniqueFd root_lock = lock_root(s.root);
  Freshness freshness;
  first_refresh(s, freshness);
  // Before any thread starts, so that every thread blocks them; outlives the socket file, so a
  // stop signal never ends the process before the socket is removed.
  StopSignals stop_signals;
  clear_path(s.endpoint);
  ino_t inode = 0;
  UniqueFd listener = listen_at(s.endpoint, inode);
  SocketFile socket_file(s.endpoint, inode);
  ::signal(SIGPIPE, SIG_IGN);

  ReaderPool pool(s.root);
  answer_cache::AnswerCache answers;
  Connections conns(s.max_connections);
  // The work of a large answer takes memory that the heaps keep once it is free. A daemon that has
  // served nothing for a whole turn gives it back, once; during a run of queries it stays, to be
  // used again without the cost of mapping it anew.
  // The answers a burst kept go too once no page was cut from them for half a minute, so the
  // memory is back at its idle level within a minute of the burst.
  std::uint64_t seen = 0, trimmed = 0;
  auto trim_when_idle = [&conns, &answers, &pool, &seen, &trimmed] {
    std::uint64_t now = conns.started();
    if (now == seen && (answers.forget_stale(std::chrono::seconds(30)) || now != trimmed)) {
      pool.release_memory();  // the idle readers' cached pages would hold parts of the heaps
      ::malloc_trim(0);
      trimmed = now;
    }
    seen = now;
  };
  // A daemon whose repository went (removed, or another folder in its place) has nothing left to
  // answer for: it ends as on a stop signal.
  auto identity = folder_identity(s.root);
  auto after_turn = [&trim_when_idle, &s, identity] {
    trim_when_idle();
    if (folder_identity(s.root) != identity) {
      logger()->warn("the repository {} is gone: ending", s.root.string());
      ::kill(::getpid(), SIGTERM);
    }
  };
  Refresher refresher(s, freshness, after_turn);
  ready();
  accept_loop(listener.get(), stop_signals, s, pool, answers, freshness, conns);
  refresher.request_stop();
  listener.reset();
  conns.finish();
}

}  // namespace talmeq_ostrel::daemon
