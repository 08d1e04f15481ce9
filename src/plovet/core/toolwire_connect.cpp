#include "plovet/core/toolwire_connect.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include <fmt/format.h>

namespace plovet::core::toolwire {

using plovet::base::OSError;
using plovet::base::raise_os_error;
using plovet::base::UniqueFd;

namespace {

// How often a connect to a Unix socket with a full backlog is tried again.
constexpr std::chrono::milliseconds kBacklogRetry{10};

[[noreturn]] void raise_not_owned() { throw OSError(EACCES, NOT_OWNED_MESSAGE); }

UniqueFd open_socket(int family) {
  int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) raise_os_error(errno);
  return UniqueFd(fd);
}

bool passed(Deadline deadline) { return Clock::now() >= deadline; }

// Waits for a non-blocking connect in progress on `fd` to finish; returns 0 on success, else its
// errno. Throws the timed-out error when `deadline` passes first.
int finish_connect(int fd, Deadline deadline) {
  wait_ready(fd, POLLOUT, deadline);
  int error_number = 0;
  socklen_t size = sizeof error_number;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error_number, &size) != 0) return errno;
  return error_number;
}

// The entry at `path` must be a socket owned by the effective user, not a link to one.
void check_socket_entry(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) raise_os_error(errno);
  if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) raise_not_owned();
}

void check_peer(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) raise_os_error(errno);
  if (peer.uid != ::geteuid()) raise_not_owned();
}

}  // namespace

UniqueFd connect_unix(const std::string& path, Deadline deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path and its terminating NUL must fit; a NUL inside the text would name another file.
  if (path.size() >= sizeof address.sun_path) raise_os_error(ENAMETOOLONG);
  if (path.find('\0') != std::string::npos) raise_os_error(EINVAL);
  std::memcpy(address.sun_path, path.data(), path.size());
  check_socket_entry(path);

  UniqueFd fd = open_socket(AF_UNIX);
  for (;;) {
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      break;
    int error_number = errno;
    if (error_number == EINTR) continue;
    if (error_number == EAGAIN) {
      // The daemon's backlog is full: Unix sockets report it at once; try again until the deadline.
      if (passed(deadline)) raise_timed_out();
      std::this_thread::sleep_for(kBacklogRetry);
      continue;
    }
    if (error_number != EINPROGRESS) raise_os_error(error_number);
    int result = finish_connect(fd.get(), deadline);
    if (result != 0) raise_os_error(result);
    break;
  }
  check_peer(fd.get());
  return fd;
}

UniqueFd connect_tcp(const std::string& host, std::uint16_t port, Deadline deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (status != 0) {
    int error_number = status == EAI_SYSTEM ? errno : EHOSTUNREACH;
    throw OSError(error_number, fmt::format("[Errno {}] {}", status, ::gai_strerror(status)));
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);

  int last_error = ECONNREFUSED;
  for (const addrinfo* a = addresses.get(); a != nullptr; a = a->ai_next) {
    if (passed(deadline)) raise_timed_out();
    UniqueFd fd = open_socket(a->ai_family);
    int result = 0;
    if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
      result = errno;
      if (result == EINPROGRESS || result == EINTR) result = finish_connect(fd.get(), deadline);
    }
    if (result == 0) return fd;
    last_error = result;
  }
  raise_os_error(last_error);
}

}  // namespace plovet::core::toolwire
