#include "plovet/core/toolwire.hpp"

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "plovet/base/fsx.hpp"
#include "plovet/base/log.hpp"
#include "plovet/base/pyjson.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/core/toolwire_connect.hpp"
#include "plovet/core/toolwire_endpoint.hpp"

namespace plovet::core::toolwire {

namespace base = plovet::base;
namespace fs = std::filesystem;

namespace {

std::shared_ptr<base::Logger> logger() {
  static const auto log = base::get_logger("plovet.core.toolwire");
  return log;
}

// One exchange on a connected socket: the request frame out, the reply frame in, the close
// checked. The socket is closed on every path; an error of the close replaces the result.
Value exchange(base::UniqueFd fd, const Value& request, const Timeouts& timeouts) {
  Value reply;
  try {
    std::string body = request_body(request);
    write_frame(fd.get(), body, deadline_after(timeouts.read_write));
    std::string reply_body = read_frame(fd.get(), MAX_REPLY_SIZE, timeouts.read_write, "reply");
    reply = decode_reply_body(reply_body);
  } catch (...) {
    close_checked(fd);  // an error of the close takes the place of the one on its way out
    throw;
  }
  close_checked(fd);
  return reply;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction, root search, ids

Toolwire::Toolwire(std::optional<fs::path> root, std::int64_t file_limit, std::int64_t symbol_limit)
    : repo_root(root ? std::move(*root) : _find_repo_root()),
      _socket_path(_get_socket_path()),
      _file_limit(file_limit),
      _symbol_limit(symbol_limit) {}

fs::path repo_root_of(const fs::path& folder) {
  for (fs::path current = folder; current != current.parent_path();
       current = current.parent_path()) {
    std::error_code ec;
    if (fs::exists(current / ".git", ec)) return current;
  }
  return folder;
}

fs::path Toolwire::_find_repo_root() { return repo_root_of(base::fsx::current_dir()); }

std::string Toolwire::_get_socket_path() const { return daemon_endpoint(repo_root); }

std::int64_t Toolwire::_next_request_id() { return ++_request_id; }

// ---------------------------------------------------------------------------------------------
// Transport

Value Toolwire::_send_request(const Value& request) {
  try {
    return is_tcp_endpoint(_socket_path) ? _send_tcp(request) : _send_unix(request);
  } catch (const base::OSError& e) {
    if (e.error_number == ETIMEDOUT) {
      throw MCPConnectionError("Connection to talmeq-ostrel daemon timed out at " + _socket_path,
                               std::current_exception());
    }
    throw MCPConnectionError(
        fmt::format("Cannot connect to talmeq-ostrel daemon at {}: {}", _socket_path, e.what()),
        std::current_exception());
  }
}

Value Toolwire::_send_unix(const Value& request) {
#ifdef _WIN32
  throw MCPConnectionError(
      "Unix sockets not supported on this platform. Expected TCP connection for Windows.");
#else
  base::UniqueFd fd = connect_unix(_socket_path, deadline_after(_timeouts.connect));
  return exchange(std::move(fd), request, _timeouts);
#endif
}

Value Toolwire::_send_tcp(const Value& request) {
  std::uint16_t port = tcp_endpoint_port(_socket_path);
  base::UniqueFd fd = connect_tcp("localhost", port, deadline_after(_timeouts.connect));
  return exchange(std::move(fd), request, _timeouts);
}

// ---------------------------------------------------------------------------------------------
// Tool calls

Value Toolwire::call_tool(const std::string& tool_name, const Value& params) {
  Value arguments = base::truthy(params) ? params : Value::object();
  Value request = Value::object();
  request["jsonrpc"] = "2.0";
  request["id"] = _next_request_id();
  request["method"] = "tools/call";
  request["params"] = {{"name", tool_name}, {"arguments", std::move(arguments)}};
  return tool_call_result(_send_request(request));
}

std::string request_body(const Value& request) { return base::pyjson::dumps(request); }

Value decode_reply_body(std::string_view body) {
  base::check_utf8(body);  // strict: a reply that is not UTF-8 is refused before parsing
  return base::pyjson::loads(body);
}

Value tool_call_result(const Value& response) {
  if (!response.is_object()) {
    throw base::TypeError("daemon reply is not a JSON object: " + base::pyjson::dumps(response));
  }
  // 4. A JSON-RPC error, whatever its value.
  if (const Value* error = base::lookup(response, "error")) {
    const Value* code = error->is_object() ? base::lookup(*error, "code") : nullptr;
    if (code && code->is_number_integer() && code->get<std::int64_t>() == DAEMON_BUSY_ERROR)
      throw MCPBusyError("MCP error: " + base::text_form(*error));
    throw MCPToolError("MCP error: " + base::text_form(*error));
  }
  // 5.-6. The result and its content list.
  Value result = base::member_or(response, "result", Value::object());
  if (!result.is_object()) throw base::TypeError("daemon reply's \"result\" is not an object");
  Value content = base::member_or(result, "content", Value::array());
  if (content.is_null()) content = Value::array();
  bool has_items = base::truthy(content);
  if (has_items && !content.is_array()) {
    throw base::TypeError("daemon reply's \"content\" is not a list");
  }
  const Value* first = has_items ? &content.front() : nullptr;
  if (first && !first->is_object()) {
    throw base::TypeError("daemon reply's first content item is not an object");
  }
  // 7. A tool result flagged as an error.
  if (base::truthy(base::member_or(result, "isError", nullptr))) {
    const Value* text = first ? base::lookup(*first, "text") : nullptr;
    throw MCPToolError("Tool error: " + (text ? base::text_form(*text) : "Unknown error"));
  }
  // 8.-9. The tool's answer, JSON inside the first item's text.
  if (!first || base::member_or(*first, "type", nullptr) != "text") return Value::object();
  const Value* text = base::lookup(*first, "text");
  if (!text) throw base::KeyError("daemon reply's text item has no \"text\"");
  if (!text->is_string()) throw base::TypeError("daemon reply's \"text\" is not a text");
  return base::pyjson::loads(text->get_ref<const std::string&>());
}

// ---------------------------------------------------------------------------------------------
// Status and complete listings

bool Toolwire::is_daemon_running() { return probe_daemon() == DaemonProbe::running; }

DaemonProbe Toolwire::probe_daemon() {
  try {
    Value status = call_tool("index_status");
    return status.is_object() && status.contains("status") ? DaemonProbe::running
                                                           : DaemonProbe::not_running;
  } catch (const MCPBusyError&) {
    return DaemonProbe::busy;
  } catch (const ToolwireError&) {
    return DaemonProbe::not_running;
  }
}

Value Toolwire::get_index_status() { return call_tool("index_status"); }

namespace {

// How one complete listing differs from the other.
struct Listing {
  std::string tool;                  // the daemon tool
  std::string items_key;             // the member that holds a page's items
  std::optional<std::string> query;  // search_symbols' query, sent first
  std::int64_t default_limit;
};

// The page size: the caller's "limit" when given (an integer), else the listing's default.
std::int64_t page_size(const Value& kwargs, std::int64_t default_limit) {
  const Value* limit = base::lookup(kwargs, "limit");
  if (!limit) return default_limit;
  if (!limit->is_number_integer()) throw base::TypeError("\"limit\" must be an integer");
  return limit->get<std::int64_t>();
}

// The arguments of the page at `offset`: "query" (search_symbols), "limit", "offset", then the
// caller's further arguments in their order, without its "limit" and "offset".
Value page_arguments(const Listing& listing, std::int64_t limit, std::int64_t offset,
                     const Value& kwargs) {
  Value args = Value::object();
  if (listing.query) args["query"] = *listing.query;
  args["limit"] = limit;
  args["offset"] = offset;
  for (const auto& [key, value] : kwargs.items()) {
    if (key != "limit" && key != "offset") args[key] = value;
  }
  return args;
}

void log_page(const Listing& listing, std::size_t count, std::int64_t offset, const Value& page) {
  std::string total = base::pyjson::dumps(base::member_or(page, "total_count", 0));
  std::string has_more = base::pyjson::dumps(base::member_or(page, "has_more", nullptr));
  if (listing.query) {
    logger()->debug("{}({}): got {} {} (offset={}, total={}, has_more={})", listing.tool,
                    *listing.query, count, listing.items_key, offset, total, has_more);
  } else {
    logger()->debug("{}: got {} {} (offset={}, total={}, has_more={})", listing.tool, count,
                    listing.items_key, offset, total, has_more);
  }
}

// Fetches every page of `listing` through `client`, one after another.
Value list_all(Toolwire& client, const Listing& listing, const Value& kwargs) {
  Value options = kwargs.is_null() ? Value::object() : kwargs;
  if (!options.is_object()) throw base::TypeError("listing arguments must be an object");
  // 1.-2. An empty result, offset 0, the page size.
  Value items = Value::array();
  std::int64_t offset = 0;
  const std::int64_t limit = page_size(options, listing.default_limit);
  for (std::int64_t pages = 0; pages < client._max_pages; ++pages) {
    // 3. One page.
    Value page = client.call_tool(listing.tool, page_arguments(listing, limit, offset, options));
    if (!page.is_object()) throw base::TypeError(listing.tool + ": a page answer is not an object");
    // 4. Its items, in the order received.
    std::size_t count = 0;
    if (const Value* received = base::lookup(page, listing.items_key)) {
      if (!received->is_array()) {
        throw base::TypeError(
            fmt::format("{}: \"{}\" is not a list", listing.tool, listing.items_key));
      }
      count = received->size();
      for (const Value& item : *received) items.push_back(item);
    }
    // 5. The debug line.
    log_page(listing, count, offset, page);
    // 6.-7. Stop only when "has_more" is not set; otherwise one page size further.
    if (!base::truthy(base::member_or(page, "has_more", false))) return items;
    offset += limit;
  }
  throw base::Error(fmt::format("{}: daemon kept reporting has_more after {} pages", listing.tool,
                                client._max_pages));
}

}  // namespace

Value Toolwire::list_files_all(const Value& kwargs) {
  return list_all(*this, {"list_files", "files", std::nullopt, _file_limit}, kwargs);
}

Value Toolwire::search_symbols_all(const std::string& query, const Value& kwargs) {
  return list_all(*this, {"search_symbols", "symbols", query, _symbol_limit}, kwargs);
}

}  // namespace plovet::core::toolwire
