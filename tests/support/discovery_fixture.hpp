#pragma once
// Daemon clients for discovery objects under test: clients that talk to a fake daemon (or to a
// socket path where none listens) with short waits.

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "plovet/core/ostrel_discovery.hpp"
#include "plovet/core/toolwire.hpp"

namespace plovet::testing {

// A factory of daemon clients whose endpoint is `endpoint` and whose waits are `wait` each.
inline core::ostrel_discovery::OstrelDiscovery::ToolwireFactory client_at(
    std::string endpoint, std::chrono::milliseconds wait = std::chrono::milliseconds(2000)) {
  return [endpoint, wait](const std::filesystem::path& root) {
    auto client = std::make_unique<core::toolwire::Toolwire>(root);
    client->_socket_path = endpoint;
    client->_timeouts = {.connect = wait, .read_write = wait};
    return client;
  };
}

// A factory that fails as making a client can fail.
inline core::ostrel_discovery::OstrelDiscovery::ToolwireFactory failing_client(
    std::string message) {
  return [message](const std::filesystem::path&) -> std::unique_ptr<core::toolwire::Toolwire> {
    throw std::runtime_error(message);
  };
}

}  // namespace plovet::testing
