/*
 * Implements the length-prefixed frame: a 4-byte big-endian length before each body, with every
 * wait on a socket bounded by a deadline. Writing goes from encode_header through encode_frame to
 * send_all, so the whole frame is built and its length checked before any byte is sent. Reading
 * goes from read_frame through read_frame_header and read_frame_body to read_exact, where each
 * step waits with wait_ready and then receives with MSG_DONTWAIT, so blocking and non-blocking
 * sockets behave alike. close_checked ends a connection and reports errors that arrived after the
 * last read.
 */
#include "plovet/core/toolwire_frame.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace plovet::core::toolwire {

using plovet::base::OSError;
using plovet::base::raise_os_error;
using plovet::base::UniqueFd;

namespace {

// Bytes asked of recv at a time: the buffer grows by what arrives, never by what was announced.
constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

Deadline deadline_after(std::chrono::milliseconds timeout) { return Clock::now() + timeout; }

void raise_timed_out() { throw OSError(ETIMEDOUT, "timed out"); }

void wait_ready(int fd, short events, Deadline deadline) {
  for (;;) {
    // Rounding up means a deadline 0.3 ms away gives one poll of 1 ms instead of an early
    // time-out.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) raise_timed_out();
    pollfd entry{fd, events, 0};
    // poll takes an int of milliseconds, so a long wait is split: 150000 ms left polls 60000,
    // 60000, then 30000, with the remaining time worked out again on each pass.
    int timeout = left.count() > 60000 ? 60000 : static_cast<int>(left.count());
    int ready = ::poll(&entry, 1, timeout);
    if (ready > 0) return;
    // EINTR, and a poll that returns 0, go round the loop again, where the recomputed time decides
    // whether the deadline has passed.
    if (ready < 0 && errno != EINTR) raise_os_error(errno);
  }
}

std::string encode_header(std::uint64_t length) {
  // Checked first because a length of 2^32 or more would lose its upper bits in four bytes.
  if (length > MAX_FRAME_BODY) {
    throw FrameError(fmt::format("frame body too long to send ({} bytes)", length));
  }
  std::string header(HEADER_SIZE, '\0');
  for (std::size_t i = 0; i < HEADER_SIZE; ++i) {
    // Most significant byte first: for 0x01020304, i = 0 shifts by 24 and gives 0x01, i = 3 shifts
    // by 0 and gives 0x04.
    header[i] = static_cast<char>((length >> (8 * (HEADER_SIZE - 1 - i))) & 0xFF);
  }
  return header;
}

std::uint32_t decode_header(std::string_view header) {
  if (header.size() != HEADER_SIZE) {
    throw plovet::base::ValueError(
        fmt::format("a frame header has {} bytes, not {}", HEADER_SIZE, header.size()));
  }
  std::uint32_t length = 0;
  // unsigned char keeps 0xff from turning negative, so four 0xff bytes give 4294967295.
  for (unsigned char byte : header) length = (length << 8) | byte;
  return length;
}

std::string encode_frame(std::string_view body) {
  std::string frame = encode_header(body.size());
  frame.append(body);
  return frame;
}

void send_all(int fd, std::string_view bytes, Deadline deadline) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    wait_ready(fd, POLLOUT, deadline);
    // send may take fewer bytes than offered, so the loop resumes at the first unsent byte;
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a signal.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      sent += static_cast<std::size_t>(n);
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      raise_os_error(errno);
    }
  }
}

void write_frame(int fd, std::string_view body, Deadline deadline) {
  send_all(fd, encode_frame(body), deadline);
}

std::string read_exact(int fd, std::size_t count, Deadline deadline, std::string_view what) {
  std::string data;
  // The chunk lives on the stack and data grows only by what recv returns, so a large announced
  // count costs no memory until its bytes arrive.
  char chunk[kChunk];
  while (data.size() < count) {
    wait_ready(fd, POLLIN, deadline);
    std::size_t want = std::min(count - data.size(), sizeof chunk);
    ssize_t n = ::recv(fd, chunk, want, MSG_DONTWAIT);
    if (n > 0) {
      data.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0) {
      throw FrameError(fmt::format("{} cut short: got {} of {} bytes", what, data.size(), count));
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      raise_os_error(errno);
    }
  }
  return data;
}

std::uint32_t read_frame_header(int fd, Deadline deadline, std::string_view what) {
  return decode_header(read_exact(fd, HEADER_SIZE, deadline, fmt::format("{} header", what)));
}

std::string read_frame_body(int fd, std::uint32_t length, std::size_t max_size, Deadline deadline,
                            std::string_view what) {
  // Checked before any body byte is read, so an oversized announcement allocates and waits for
  // nothing.
  if (length > max_size) throw FrameError(fmt::format("{} too large ({} bytes)", what, length));
  return read_exact(fd, length, deadline, what);
}

std::string read_frame(int fd, std::size_t max_size, std::chrono::milliseconds step_timeout,
                       std::string_view what) {
  // Each step takes its deadline when it starts, so the header and the body together may take up
  // to twice step_timeout.
  std::uint32_t length = read_frame_header(fd, deadline_after(step_timeout), what);
  return read_frame_body(fd, length, max_size, deadline_after(step_timeout), what);
}

void close_checked(UniqueFd& fd) {
  if (!fd) return;
  int pending = 0;
  socklen_t size = sizeof pending;
  // The pending error is read while the descriptor is still open; a failing getsockopt counts as
  // no pending error.
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &pending, &size) != 0) pending = 0;
  // release() hands the descriptor over before close, so fd owns nothing whatever is thrown next;
  // errno is saved at once so nothing later overwrites it.
  int closed = ::close(fd.release());
  int close_errno = errno;
  // A pending socket error is reported before a failing close, and EINTR from close is not
  // reported.
  if (pending != 0) raise_os_error(pending);
  if (closed != 0 && close_errno != EINTR) raise_os_error(close_errno);
}

}  // namespace plovet::core::toolwire
