// The daemon route. The daemon client is not linked in yet: every daemon use fails as a client
// that cannot be made.

#include "plovet/base/errors.hpp"
#include "plovet/core/ostrel_discovery_internal.hpp"

namespace plovet::core::ostrel_discovery {

toolwire::Toolwire& OstrelDiscovery::_get_toolwire() {
  throw plovet::base::ImportError("the daemon client is not available in this build");
}

bool OstrelDiscovery::_probe_daemon() { return false; }

QueryResult OstrelDiscovery::_run_mcp_query(const std::string&, const Value&) {
  return query_failure("MCP call failed: the daemon client is not available in this build");
}

QueryResult OstrelDiscovery::_paginate_mcp_query(const std::string&, const Value&, int,
                                                 const std::string&) {
  _get_toolwire();
  return query_failure("unreachable");
}

}  // namespace plovet::core::ostrel_discovery
