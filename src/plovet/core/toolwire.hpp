#pragma once
// The client of the code-index daemon of one repository (talmeq-ostrel). Each request opens its
// own connection to the daemon's endpoint (toolwire_endpoint.hpp), sends one frame holding a
// JSON-RPC 2.0 "tools/call" request (toolwire_frame.hpp), reads one frame back and closes. Every
// operation is a plain blocking call whose waits are bounded: CONNECTION_TIMEOUT to connect,
// READ_WRITE_TIMEOUT for the send, the reply header and the reply body each.
//
// Errors of the client:
// - MCPConnectionError: the daemon cannot be reached, a wait ran out, or an operating-system
//   error broke the exchange ("Connection to talmeq-ostrel daemon timed out at {endpoint}",
//   "Cannot connect to talmeq-ostrel daemon at {endpoint}: {error}").
// - MCPToolError: the daemon answered with a JSON-RPC error or a tool result flagged as an error.
// - Plain errors (not ToolwireError) for a reply that breaks the protocol: FrameError (reply cut
//   short, reply too large), UnicodeDecodeError, JsonDecodeError, TypeError for a reply of the
//   wrong shape.
// A client is single-threaded; it holds no connection between calls.

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "plovet/base/errors.hpp"
#include "plovet/base/value.hpp"
#include "plovet/core/toolwire_frame.hpp"  // HEADER_FORMAT, HEADER_SIZE, FrameError

namespace plovet::core::toolwire {

using plovet::base::Value;

// Seconds allowed to open a connection to the daemon.
inline constexpr double CONNECTION_TIMEOUT = 5.0;
// Seconds allowed for the send, for the reply header and for the reply body, each.
inline constexpr double READ_WRITE_TIMEOUT = 30.0;
// Default page sizes of list_files_all and search_symbols_all.
inline constexpr std::int64_t DEFAULT_FILE_LIMIT = 200;
inline constexpr std::int64_t DEFAULT_SYMBOL_LIMIT = 100;
// The largest reply body the client reads; a larger one is a FrameError "reply too large (N
// bytes)".
inline constexpr std::size_t MAX_REPLY_SIZE = std::size_t{256} << 20;
// The most pages a complete listing fetches before it gives up with a plain error.
inline constexpr std::int64_t MAX_LISTING_PAGES = 100000;

// Base of the client's errors; never raised itself. what() is exactly the message.
struct ToolwireError : plovet::base::Error {
  using Error::Error;
};

// The connection to the daemon failed. `cause` holds the error that was caught (null for the
// "Unix sockets not supported" error).
struct MCPConnectionError : ToolwireError {
  explicit MCPConnectionError(const std::string& message, std::exception_ptr cause = nullptr)
      : ToolwireError(message), cause(std::move(cause)) {}
  std::exception_ptr cause;
};

// The daemon or its tool answered with an error. Carries no cause.
struct MCPToolError : ToolwireError {
  using ToolwireError::ToolwireError;
};

// The JSON-RPC error code of a daemon that serves as many connections as it may.
inline constexpr int DAEMON_BUSY_ERROR = -32000;

// The daemon answered DAEMON_BUSY_ERROR: it runs, but serves as many connections as it may.
struct MCPBusyError : MCPToolError {
  using MCPToolError::MCPToolError;
};

// What a probe of the daemon found.
enum class DaemonProbe { running, busy, not_running };

// The bounded waits of one exchange. Tests shorten them; the client's defaults are the constants.
struct Timeouts {
  std::chrono::milliseconds connect{static_cast<std::int64_t>(CONNECTION_TIMEOUT * 1000)};
  std::chrono::milliseconds read_write{static_cast<std::int64_t>(READ_WRITE_TIMEOUT * 1000)};
};

// The repository whose daemon and index serve `folder` (an absolute path): the nearest of
// `folder` and its ancestors that holds an entry ".git" (folder or file, links followed; an entry
// that cannot be examined counts as absent); the filesystem root is never tested. Without one,
// `folder` itself. Never throws but for allocation.
std::filesystem::path repo_root_of(const std::filesystem::path& folder);

class Toolwire {
 public:
  // A client for the daemon of `repo_root` (default: _find_repo_root()). Computes the endpoint
  // now (reading the environment now) and contacts nothing. Throws what daemon_endpoint throws.
  explicit Toolwire(std::optional<std::filesystem::path> repo_root = std::nullopt,
                    std::int64_t file_limit = DEFAULT_FILE_LIMIT,
                    std::int64_t symbol_limit = DEFAULT_SYMBOL_LIMIT);

  // The root as given (not made absolute or resolved), or the one _find_repo_root found.
  std::filesystem::path repo_root;
  // The endpoint, computed once at construction. Tests may point it elsewhere.
  std::string _socket_path;
  // The last request id handed out; 0 after construction.
  std::int64_t _request_id = 0;
  // Page sizes of the complete listings when their caller gives no "limit".
  std::int64_t _file_limit;
  std::int64_t _symbol_limit;
  // The bounded waits of each exchange.
  Timeouts _timeouts;
  // The most pages one complete listing fetches (tests lower it).
  std::int64_t _max_pages = MAX_LISTING_PAGES;

  // repo_root_of(the working directory). Throws OSError when the working directory cannot be
  // obtained.
  static std::filesystem::path _find_repo_root();

  // The endpoint of repo_root: daemon_endpoint(repo_root). Throws as daemon_endpoint.
  std::string _get_socket_path() const;

  // The next request id: 1 for the client's first call, then 2, 3, ...
  std::int64_t _next_request_id();

  // Calls the daemon tool `tool_name` with the arguments `params` (null or an empty object send
  // an empty object) and returns the tool's answer: the JSON value in the text of the reply's
  // first content item, or an empty object when that item is missing or not of type "text".
  // Throws MCPToolError "MCP error: {error}" for a reply with an "error" member and "Tool error:
  // {text}" for a result flagged "isError"; MCPConnectionError from the transport; plain errors
  // as the file comment lists. The request id is used up also when the call fails.
  Value call_tool(const std::string& tool_name, const Value& params = nullptr);

  // Sends `request` over the route its endpoint names (_send_tcp for "tcp://...", else
  // _send_unix) and returns the parsed reply, any JSON value. Maps timeouts and operating-system
  // errors to MCPConnectionError; every other error passes unchanged.
  Value _send_request(const Value& request);
  // The two routes: one exchange each, errors not mapped (OSError, FrameError, ...). _send_tcp
  // throws ValueError, before connecting, for an endpoint whose port is not a number.
  Value _send_unix(const Value& request);
  Value _send_tcp(const Value& request);

  // Whether the daemon answers "index_status" with an object holding "status" (any value).
  // Every ToolwireError gives false; other errors pass to the caller.
  bool is_daemon_running();

  // is_daemon_running, telling a daemon that turned the probe away as busy (MCPBusyError) from
  // one that does not answer.
  DaemonProbe probe_daemon();

  // The daemon's "index_status" answer, unchanged. Catches nothing.
  Value get_index_status();

  // Every file record of the daemon's "list_files", fetched page by page. `kwargs` (an object;
  // null counts as empty) holds further arguments in order; its "limit" sets the page size
  // (default _file_limit) and is sent once, in its own place; an "offset" in it is ignored, the
  // listing sends its own. Stops when a page's "has_more" is not set. Throws what call_tool
  // throws, TypeError for a page answer that is not an object, a "limit" that is not an integer,
  // `kwargs` that is not an object, or page items that are not a list, and a plain Error
  // "list_files: daemon kept reporting has_more after N pages" when _max_pages pages all said
  // so. The pages already fetched are dropped with any error. Logs one debug line per page.
  Value list_files_all(const Value& kwargs = nullptr);

  // Every symbol record of the daemon's "search_symbols" for `query` (an SQL LIKE pattern),
  // fetched page by page; as list_files_all with default page size _symbol_limit and "query"
  // sent first.
  Value search_symbols_all(const std::string& query, const Value& kwargs = nullptr);
};

// The body of a request as the daemon receives it: compact JSON with ", " and ": ", every
// character outside printable ASCII as a lower-case \u escape (pure ASCII). Throws what
// base::pyjson::dumps throws.
std::string request_body(const Value& request);

// A reply body decoded: strict UTF-8, then one JSON value of any kind. Throws UnicodeDecodeError
// or JsonDecodeError (an empty body included).
Value decode_reply_body(std::string_view body);

// What call_tool returns for the reply `response` (the steps after the exchange). Throws
// MCPToolError and the plain errors call_tool lists.
Value tool_call_result(const Value& response);

}  // namespace plovet::core::toolwire
