// The daemon route: each query or page is one blocking call of the object's daemon client.

#include "plovet/base/errors.hpp"
#include "plovet/core/ostrel_discovery_internal.hpp"
#include "plovet/core/toolwire.hpp"

namespace plovet::core::ostrel_discovery {

namespace base = plovet::base;

namespace {

// One tool call of `client` turned into a page outcome: the answer, or the failure record with
// the client's own message, or "MCP call failed: " and the message of any other error.
template <class Call>
PageOutcome daemon_call(Call&& call) {
  try {
    return {true, call()};
  } catch (const toolwire::ToolwireError& e) {
    return {false, query_failure(e.what())};
  } catch (const std::exception& e) {
    return {false, query_failure(std::string("MCP call failed: ") + e.what())};
  }
}

Value arguments_or_empty(const Value& args) {
  if (args.is_null() || args.empty()) return Value::object();
  return args;
}

}  // namespace

toolwire::Toolwire& OstrelDiscovery::_get_toolwire() {
  if (!_toolwire) {
    std::unique_ptr<toolwire::Toolwire> made =
        _toolwire_factory ? _toolwire_factory(project_path)
                          : std::make_unique<toolwire::Toolwire>(project_path);
    if (!made) throw base::ValueError("the daemon client factory gave no client");
    _toolwire = std::move(made);
  }
  return *_toolwire;
}

bool OstrelDiscovery::_probe_daemon() {
  const toolwire::DaemonProbe found = _get_toolwire().probe_daemon();
  _daemon_busy = found == toolwire::DaemonProbe::busy;
  return found == toolwire::DaemonProbe::running;
}

QueryResult OstrelDiscovery::_run_mcp_query(const std::string& tool, const Value& args) {
  // Making the client is inside the error handling here, unlike in the paged query.
  PageOutcome outcome =
      daemon_call([&] { return _get_toolwire().call_tool(tool, arguments_or_empty(args)); });
  return outcome.ok ? query_success(std::move(outcome.value)) : std::move(outcome.value);
}

QueryResult OstrelDiscovery::_paginate_mcp_query(const std::string& tool, const Value& args,
                                                 int limit, const std::string& result_key) {
  // Made once, before the first page; an error here passes to the caller.
  toolwire::Toolwire& client = _get_toolwire();
  return page_through(args, limit, result_key, [&](const Value& page_args) {
    return daemon_call([&] { return client.call_tool(tool, page_args); });
  });
}

}  // namespace plovet::core::ostrel_discovery
