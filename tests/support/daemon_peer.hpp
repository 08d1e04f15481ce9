#pragma once
// The process of a code-index daemon, found through a connection to its socket.

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "plovet/base/unique_fd.hpp"
#include "plovet/core/toolwire_connect.hpp"

namespace plovet::testing {

// The process at the other end of a connection to `endpoint`, as a pidfd.
inline base::UniqueFd daemon_process(const std::string& endpoint) {
  using namespace std::chrono_literals;
  namespace wire = plovet::core::toolwire;
  base::UniqueFd fd = wire::connect_unix(endpoint, wire::deadline_after(5000ms));
  ucred cred{};
  socklen_t len = sizeof cred;
  EXPECT_EQ(::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len), 0);
  return base::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, cred.pid, 0)));
}

}  // namespace plovet::testing
