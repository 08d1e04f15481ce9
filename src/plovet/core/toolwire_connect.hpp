#pragma once
// Opening the connection to a code-index daemon, every wait bounded by a deadline. The returned
// sockets are non-blocking and close-on-exec; use them with the frame functions of
// toolwire_frame.hpp.
//
// Errors: base::OSError with the errno of the failure and the message "[Errno N] <strerror>";
// ETIMEDOUT with the message "timed out" when the deadline passes first.

#include <cstdint>
#include <string>

#include "plovet/base/unique_fd.hpp"
#include "plovet/core/toolwire_frame.hpp"

namespace plovet::core::toolwire {

// The message of the error raised when the socket file or the peer belongs to another user.
inline constexpr const char* NOT_OWNED_MESSAGE = "socket not owned by current user";

// Connects to the Unix socket at `path` before `deadline`. Before connecting, the entry at `path`
// must be a socket (not a symbolic link) owned by the effective user; after connecting, the peer's
// user (SO_PEERCRED) must be the effective user. A backlog that is full is retried until the
// deadline. Throws OSError: ENAMETOOLONG for a path longer than a socket address holds (nothing is
// copied), the errno of lstat (ENOENT for a missing socket) or of connect (ECONNREFUSED, ...),
// EACCES with NOT_OWNED_MESSAGE for a wrong entry or peer, ETIMEDOUT when the deadline passes.
plovet::base::UniqueFd connect_unix(const std::string& path, Deadline deadline);

// Connects to `host`:`port` over TCP before `deadline`, trying each address the name resolves to
// in turn, all under the one deadline. Throws OSError: the errno of the last address that failed,
// EHOSTUNREACH with getaddrinfo's message when the name cannot be resolved, ETIMEDOUT when the
// deadline passes.
plovet::base::UniqueFd connect_tcp(const std::string& host, std::uint16_t port, Deadline deadline);

}  // namespace plovet::core::toolwire
