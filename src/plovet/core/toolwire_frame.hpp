#pragma once
// The frame of the code-index daemon's protocol, shared by the client and the daemon: a 4-byte
// unsigned big-endian body length, then the body (the UTF-8 text of one JSON value). No magic, no
// version, no terminator; one frame each way per connection.
//
// Every wait on a socket is bounded by a deadline (poll), and sends never raise SIGPIPE
// (MSG_NOSIGNAL). The functions work on blocking and non-blocking descriptors alike: each send
// and receive is made with MSG_DONTWAIT after poll reports the socket ready.
//
// Errors, the same for every function below:
// - base::OSError with the errno of an operating-system failure (ECONNRESET, EPIPE, ...), its
//   message "[Errno N] <strerror>"; a deadline that passes gives an OSError with ETIMEDOUT and the
//   message "timed out";
// - FrameError when the peer breaks the frame: it closes before a whole header or body has
//   arrived ("<what> cut short: ..."), or announces a body larger than the reader accepts
//   ("<what> too large (N bytes)"); also for a body that cannot be framed (2^32 bytes or more).
// FrameError is not an OSError: callers tell a broken peer from a broken connection by the kind.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plovet/base/errors.hpp"
#include "plovet/base/unique_fd.hpp"

namespace plovet::core::toolwire {

// Layout of the length header: one unsigned 32-bit integer, big-endian.
inline constexpr std::string_view HEADER_FORMAT = ">I";
// Length of the header in bytes.
inline constexpr std::size_t HEADER_SIZE = 4;
// The largest body the header can announce.
inline constexpr std::uint64_t MAX_FRAME_BODY = 0xFFFFFFFFu;

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// The point in time `timeout` from now.
Deadline deadline_after(std::chrono::milliseconds timeout);

// Throws the error of a deadline that passed: OSError with ETIMEDOUT and the message "timed out".
[[noreturn]] void raise_timed_out();

// Waits until the socket `fd` is ready for the poll `events` (POLLIN, POLLOUT) or has an error or
// hang-up to report (the next send or recv reports it). Throws the timed-out OSError when
// `deadline` passes first, the OSError of a failing poll otherwise.
void wait_ready(int fd, short events, Deadline deadline);

// A peer that does not keep to the frame (see the file comment).
struct FrameError : plovet::base::Error {
  using Error::Error;
};

// The header announcing a body of `length` bytes. Throws FrameError when `length` exceeds
// MAX_FRAME_BODY.
std::string encode_header(std::uint64_t length);
// The body length of a header; `header` must hold exactly HEADER_SIZE bytes (ValueError otherwise).
std::uint32_t decode_header(std::string_view header);
// Header and body together. Throws FrameError for a body longer than MAX_FRAME_BODY.
std::string encode_frame(std::string_view body);

// Sends all of `bytes` on the socket `fd` before `deadline`. Throws as the file comment says.
void send_all(int fd, std::string_view bytes, Deadline deadline);

// Sends one frame holding `body` (header and body in one buffer) before `deadline`. The frame is
// built before anything is sent, so a body that cannot be framed sends nothing.
void write_frame(int fd, std::string_view body, Deadline deadline);

// Receives exactly `count` bytes before `deadline`. The buffer grows with the bytes that arrive
// (never reserved from `count`). Throws FrameError "<what> cut short: got M of N bytes" when the
// peer closes first.
std::string read_exact(int fd, std::size_t count, Deadline deadline, std::string_view what);

// Receives a frame header before `deadline` and returns the announced body length.
std::uint32_t read_frame_header(int fd, Deadline deadline, std::string_view what = "frame");

// Receives a body of `length` bytes before `deadline`. Throws FrameError "<what> too large (N
// bytes)" before reading anything when `length` exceeds `max_size`.
std::string read_frame_body(int fd, std::uint32_t length, std::size_t max_size, Deadline deadline,
                            std::string_view what = "frame");

// Receives one whole frame: the header within `step_timeout`, then the body within a new
// `step_timeout`. Returns the body (not decoded). Throws as read_frame_header and read_frame_body.
std::string read_frame(int fd, std::size_t max_size, std::chrono::milliseconds step_timeout,
                       std::string_view what = "frame");

// Closes the socket in `fd` and reports what the close found: an error pending on the socket
// (a reset that arrived after the last read, say) or a failing close() throws the OSError of that
// errno. The descriptor is closed in every case, and `fd` owns nothing afterwards.
void close_checked(plovet::base::UniqueFd& fd);

}  // namespace plovet::core::toolwire
