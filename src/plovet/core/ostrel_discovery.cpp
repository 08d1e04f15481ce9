// The discovery object itself: construction, the transport choice, the dispatchers with their
// fall-back from the daemon to the command line, and the two status queries. The command-line
// route is in ostrel_discovery_cli.cpp, the daemon route in ostrel_discovery_mcp.cpp, the query
// catalogue in ostrel_discovery_queries.cpp.

#include "plovet/core/ostrel_discovery.hpp"

#include <array>
#include <mutex>
#include <ostream>

#include <fmt/format.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/log.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/core/ostrel_discovery_internal.hpp"
#include "plovet/core/ostrel_shared_answers.hpp"

namespace plovet::core::ostrel_discovery {

namespace base = plovet::base;

namespace {

bool is_valid_mode(const std::string& mode) {
  return mode == "cli" || mode == "mcp" || mode == "auto";
}

OstrelMode checked_mode(OstrelMode mode) {
  if (is_valid_mode(mode)) return mode;
  logger()->warn("Invalid ostrel_mode '{}', defaulting to 'cli'", mode);
  return "cli";
}

std::filesystem::path project_or_cwd(std::optional<std::filesystem::path> given) {
  if (given) return std::move(*given);
  return base::fsx::current_dir();
}

// The stream of the notice that "auto" fell back to the command line, and whether it was given.
struct FallbackNotice {
  std::mutex mutex;
  std::ostream* stream = nullptr;
  bool given = false;
};

FallbackNotice& fallback_notice() {
  static FallbackNotice notice;
  return notice;
}

// Writes AUTO_FALLBACK_NOTICE (AUTO_BUSY_NOTICE when the daemon was `busy`) to the notice stream
// unless it was written already.
void give_fallback_notice(bool busy) {
  FallbackNotice& notice = fallback_notice();
  const std::lock_guard<std::mutex> hold(notice.mutex);
  if (!notice.stream || notice.given) return;
  notice.given = true;
  *notice.stream << (busy ? AUTO_BUSY_NOTICE : AUTO_FALLBACK_NOTICE) << '\n' << std::flush;
}

// The error text of a failed result, or nullopt for a success.
std::optional<std::string> failure_text(const QueryResult& result) {
  if (base::truthy(base::member_or(result, "success", false))) return std::nullopt;
  const Value* error = base::lookup(result, "error");
  return error && error->is_string() ? error->get<std::string>() : std::string();
}

// What names a question for SharedAnswers: the project, the tool and its arguments.
std::string question(const std::filesystem::path& project, const std::string& tool,
                     const Value& args) {
  return project.native() + '\n' + tool + '\n' + args.dump();
}

}  // namespace

void set_auto_fallback_notice_stream(std::ostream* stream) {
  FallbackNotice& notice = fallback_notice();
  const std::lock_guard<std::mutex> hold(notice.mutex);
  notice.stream = stream;
  notice.given = false;
}

std::shared_ptr<base::Logger> logger() { return base::get_logger("plovet.core.ostrel_discovery"); }

QueryResult query_success(Value data) {
  QueryResult result = Value::object();
  result["success"] = true;
  result["data"] = std::move(data);
  return result;
}

QueryResult query_failure(std::string error) {
  QueryResult result = Value::object();
  result["success"] = false;
  result["error"] = std::move(error);
  return result;
}

PagedData paged_data(std::string_view result_key, Value items, Value total_count) {
  if (!items.is_array()) throw base::TypeError("paged items must be a list");
  PagedData data = Value::object();
  auto fetched = items.size();
  data[std::string(result_key)] = std::move(items);
  data["total_count"] = std::move(total_count);
  data["fetched_count"] = fetched;
  return data;
}

OstrelDiscovery::OstrelDiscovery(std::optional<std::filesystem::path> project_path, int timeout,
                                 OstrelMode mode, ToolwireFactory toolwire_factory)
    : project_path(project_or_cwd(std::move(project_path))),
      timeout(timeout),
      mode(checked_mode(std::move(mode))),
      _effective_mode(this->mode),
      _toolwire_factory(std::move(toolwire_factory)) {}

OstrelDiscovery::~OstrelDiscovery() = default;

std::string OstrelDiscovery::to_string() const {
  return fmt::format("OstrelDiscovery(project_path='{}', timeout={}, mode='{}')",
                     project_path.native(), timeout, mode);
}

std::string OstrelDiscovery::effective_mode() const { return _effective_mode; }

bool OstrelDiscovery::_should_use_mcp() {
  if (_effective_mode == "mcp") return true;
  if (_effective_mode == "cli") return false;
  if (mode != "auto") return false;
  // The first transport choice of an "auto" object: one probe of the daemon settles it. A probe
  // that fails in any way means the command line, without a log record; either way to the
  // command line gives the fall-back notice.
  bool running = false;
  try {
    running = _probe_daemon();
    _effective_mode = running ? "mcp" : "cli";
    logger()->debug("Auto mode resolved to: {}", _effective_mode);
  } catch (const std::exception&) {
    _effective_mode = "cli";
  }
  if (!running) give_fallback_notice(_daemon_busy);
  return running;
}

bool OstrelDiscovery::_is_connection_error(std::string_view error_msg) {
  static constexpr std::array<std::string_view, 8> connection_indicators = {
      "connection refused",
      "daemon not running",
      "connect failed",
      "socket error",
      "connection error",
      "timeout",
      "no such file or directory",
      "cannot connect"};
  const std::string lowered = base::to_lower(error_msg);
  for (std::string_view indicator : connection_indicators)
    if (lowered.find(indicator) != std::string::npos) return true;
  return false;
}

QueryResult OstrelDiscovery::_dispatch_query(const std::string& cli_tool,
                                             const std::string& mcp_tool, const Value& args) {
  // The transport is settled first, so that the object's mode is the same whether or not the
  // answer was shared.
  bool mcp = _should_use_mcp();
  return SharedAnswers::answer(question(project_path, cli_tool, args), [&] {
    if (!mcp) return _run_query(cli_tool, args);
    QueryResult result = _run_mcp_query(mcp_tool, args);
    if (!_falls_back(result)) return result;
    return _run_query(cli_tool, args);
  });
}

QueryResult OstrelDiscovery::_dispatch_paginated_query(const std::string& cli_tool,
                                                       const std::string& mcp_tool,
                                                       const Value& args, int limit,
                                                       const std::string& result_key) {
  std::string key =
      question(project_path, cli_tool, args) + '\n' + std::to_string(limit) + ' ' + result_key;
  bool mcp = _should_use_mcp();  // settled first, as in _dispatch_query
  return SharedAnswers::answer(key, [&] {
    if (!mcp) return _paginate_query(cli_tool, args, limit, result_key);
    QueryResult result = _paginate_mcp_query(mcp_tool, args, limit, result_key);
    if (!_falls_back(result)) return result;
    return _paginate_query(cli_tool, args, limit, result_key);
  });
}

bool OstrelDiscovery::_falls_back(const QueryResult& daemon_result) {
  auto error = failure_text(daemon_result);
  if (!error || !_is_connection_error(*error)) return false;
  logger()->warn("MCP daemon unavailable, falling back to CLI mode: {}", *error);
  _effective_mode = "cli";
  return true;
}

QueryResult OstrelDiscovery::_run_status_query() {
  bool mcp = _should_use_mcp();  // settled first, as in _dispatch_query
  return SharedAnswers::answer(question(project_path, "index-status", nullptr), [&] {
    if (mcp) return _run_mcp_query("index_status");
    return _run_query("index-status");
  });
}

QueryResult OstrelDiscovery::get_index_status() { return _run_status_query(); }

AvailabilityResult OstrelDiscovery::check_availability() {
  QueryResult result = _run_status_query();
  AvailabilityResult answer = Value::object();
  auto failure = [&](Value error) {
    answer["success"] = false;
    answer["available"] = false;
    answer["ready"] = false;
    answer["mode"] = _effective_mode;
    answer["error"] = std::move(error);
    return answer;
  };
  if (failure_text(result)) return failure(base::member_or(result, "error", "Unknown error"));
  const Value* data = base::lookup(result, "data");
  // The tool answers with an object; anything else cannot be read as an index status.
  if (!data || !data->is_object()) return failure("Invalid index status answer");

  Value status = base::member_or(*data, "status", "unknown");
  Value files_indexed = base::member_or(*data, "files_indexed", 0);
  Value symbols_indexed = base::member_or(*data, "symbols_indexed", 0);
  // A count that is not a number (null, text, a truth value) never makes the index ready.
  bool ready = status == "ready" && files_indexed.is_number() && files_indexed > 0;
  answer["success"] = true;
  answer["available"] = true;
  answer["ready"] = ready;
  answer["status"] = std::move(status);
  answer["files_indexed"] = std::move(files_indexed);
  answer["symbols_indexed"] = std::move(symbols_indexed);
  answer["mode"] = _effective_mode;
  return answer;
}

}  // namespace plovet::core::ostrel_discovery
