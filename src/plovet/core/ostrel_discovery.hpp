#pragma once
// Code discovery through the code-index tool talmeq-ostrel: one object per project directory runs
// every query of the tool either on its command line (`talmeq-ostrel query <tool> --flag value
// ...`) or on its per-repository daemon, and returns the same result records whichever transport
// ran. A daemon that cannot be reached sends the object to the command line for good.
//
// Result records are insertion-ordered JSON objects whose member order is part of the contract:
//
//   QueryResult, the answer of every query but check_availability:
//     command-line success                 {"success": true,  "data": <answer>, "raw": <stdout>}
//     command-line run ended, then failed  {"success": false, "error": <text>,  "raw": <stdout>}
//     command line never ran to its end    {"success": false, "error": <text>}
//     paged success (both transports)      {"success": true,  "data": <PagedData>}
//     daemon success                       {"success": true,  "data": <answer>}
//     daemon failure                       {"success": false, "error": <text>}
//   A paged command-line failure is the failing page's own record, unchanged.
//
//   PagedData, the data of a paged success:
//     {<result key>: [items of all pages, in page order], "total_count": <the last page's
//      "total_count", or its item count when absent>, "fetched_count": <number of items>,
//      then those of COMPLETENESS_MEMBERS that a page held, in that list's order}
//
//   AvailabilityResult, the answer of check_availability:
//     success  {"success": true, "available": true, "ready": <status == "ready" and
//               files_indexed > 0>, "status", "files_indexed", "symbols_indexed", "mode"}
//     failure  {"success": false, "available": false, "ready": false, "mode", "error"}
//
// Query methods never throw for a failed query; the few errors that do pass to the caller are
// named on the methods below.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plovet/base/value.hpp"

namespace plovet::core::toolwire {
class Toolwire;
}

namespace plovet::core::ostrel_discovery {

using plovet::base::Value;

// The transport mode: "cli" (the command line), "mcp" (the daemon, falling back to the command
// line for good when it cannot be reached) or "auto" (the daemon when it answers at the object's
// first transport choice, else the command line). Kept as text, because any text may be given:
// an invalid one (the comparison is exact, so "MCP" is invalid) becomes "cli" with a warning.
using OstrelMode = std::string;

// Seconds allowed to one run of the tool's command line.
inline constexpr int DEFAULT_TIMEOUT = 60;
// Default page size of a paged query.
inline constexpr int DEFAULT_LIMIT = 500;
// Most pages one paged query fetches.
inline constexpr int MAX_PAGES = 20;

// The members of a page answer that say how far the tool's answer can be trusted: whether its
// search stopped at its bound ("truncated", true when any page says so), how it found the items
// ("precision"), why it holds fewer than there may be ("note"), the languages whose files it could
// not read for symbols ("unread_languages") and the files it left out ("skipped_files"). A paged
// success carries each one a page held after "fetched_count", as the first page holding it gives
// it ("truncated": true when any page says so), so that an answer the tool could not work out
// whole never reads as a complete one.
inline constexpr std::string_view COMPLETENESS_MEMBERS[] = {"precision", "truncated", "note",
                                                            "unread_languages", "skipped_files"};

// The line that says an "auto" object found no daemon and uses the command line, which is many
// times slower on a large repository.
inline constexpr std::string_view AUTO_FALLBACK_NOTICE =
    "no talmeq-ostrel daemon for this repository: using the command line; `talmeq-ostrel daemon "
    "start` makes scans faster";

// The line that says so instead when the daemon runs but turned the probe away as busy.
inline constexpr std::string_view AUTO_BUSY_NOTICE =
    "the talmeq-ostrel daemon for this repository is busy (it serves as many connections as it "
    "may): using the command line";

// Where AUTO_FALLBACK_NOTICE (or AUTO_BUSY_NOTICE) goes: the first "auto" object that settles on
// the command line because no daemon answers its probe writes the notice and a line break to
// `stream`; later ones write nothing, so a run that builds one object per scan says it once. The
// front end sets its standard error; nullptr (the default) writes nowhere. Each call arms the
// notice afresh.
void set_auto_fallback_notice_stream(std::ostream* stream);

using QueryResult = Value;
using PagedData = Value;
using AvailabilityResult = Value;

// Builders of the record forms above, for the transports and for test doubles.
// {"success": true, "data": data}
QueryResult query_success(Value data);
// {"success": false, "error": error}
QueryResult query_failure(std::string error);
// {result_key: items, "total_count": total_count, "fetched_count": items.size()}; throws
// TypeError when `items` is not a list.
PagedData paged_data(std::string_view result_key, Value items, Value total_count);

// ---------------------------------------------------------------------------------------------
// Options of the query methods: one struct per method, fields in the method's parameter order
// with its defaults, meant for designated initialisers (`d.search_code({.query = "TODO",
// .limit = 50})`). A text field without a default must be set. An optional field that is unset,
// or set to an empty text or list, is not sent to the tool at all. `limit` of a paged query is
// its page size, not a cap: one call returns the items of up to MAX_PAGES pages.
// ---------------------------------------------------------------------------------------------

struct GetFileSymbolsOptions {
  std::string path;                               // a file, relative to the repository root
  std::optional<std::vector<std::string>> kinds;  // symbol kinds to keep
  bool include_private = true;
};

struct GetDependenciesOptions {
  std::optional<std::string> component;
};

struct AnalyzeImpactOptions {
  std::string fqn;
  int depth = 3;
  bool include_tests = true;
};

struct GetTypeHierarchyOptions {
  std::string fqn;                 // a class or interface
  std::string direction = "both";  // "ancestors", "descendants" or "both"
  int depth = 5;
};

struct GetTestsForOptions {
  std::string path;  // a source file
  bool include_indirect = true;
};

struct GetCodeForTestOptions {
  std::string path;  // a test file
};

struct FindCircularDependenciesOptions {
  std::string level = "component";  // "component" or "file"
};

struct GetRelatedFilesOptions {
  std::string path;
  std::optional<std::vector<std::string>> relationship_types;  // such as test, config, imports
};

struct GetFileImportsOptions {
  std::string path;
};

struct ListFilesOptions {
  std::optional<std::string> pattern;  // glob on file paths
  std::optional<std::string> path;     // path prefix
  std::optional<std::string> component;
  bool include_stats = true;
  int limit = DEFAULT_LIMIT;
};

struct SearchSymbolsOptions {
  std::string query;                // symbol-name pattern; "%" matches any run of characters
  std::optional<std::string> kind;  // function, class, method, ...
  int limit = DEFAULT_LIMIT;
};

struct GetApiEndpointsOptions {
  std::optional<std::string> kind;
  int limit = 200;
};

struct GetCallersOptions {
  std::string fqn;
  int depth = 2;
  int limit = 100;
};

struct GetReferencesOptions {
  std::string fqn;
  int limit = 100;
};

struct GetDeadCodeOptions {
  std::optional<std::string> component;
  int limit = 200;
};

struct GetHotspotsOptions {
  std::string since = "30d";      // time window such as "30d" or "7d"
  std::string group_by = "file";  // "file" or "component"
  int limit = 50;
};

struct SearchCodeOptions {
  std::string query;
  bool is_regex = false;
  std::optional<std::string> file_pattern;  // glob on the searched files
  bool source_only = true;                  // leave documentation out
  int limit = 100;
};

// ---------------------------------------------------------------------------------------------
// The discovery interface the scans are written against; OstrelDiscovery is the real one, tests
// of the scans use in-memory fakes.
// ---------------------------------------------------------------------------------------------
class IDiscovery {
 public:
  virtual ~IDiscovery() = default;

  // Single queries: a QueryResult whose data is the tool's answer, unchanged.
  virtual QueryResult get_file_symbols(const GetFileSymbolsOptions& options) = 0;
  virtual QueryResult get_components() = 0;
  virtual QueryResult get_dependencies(const GetDependenciesOptions& options = {}) = 0;
  virtual QueryResult analyze_impact(const AnalyzeImpactOptions& options) = 0;
  virtual QueryResult get_type_hierarchy(const GetTypeHierarchyOptions& options) = 0;
  virtual QueryResult get_tests_for(const GetTestsForOptions& options) = 0;
  virtual QueryResult get_code_for_test(const GetCodeForTestOptions& options) = 0;
  virtual QueryResult find_circular_dependencies(
      const FindCircularDependenciesOptions& options = {}) = 0;
  virtual QueryResult get_related_files(const GetRelatedFilesOptions& options) = 0;
  virtual QueryResult get_file_imports(const GetFileImportsOptions& options) = 0;

  // Paged queries: a QueryResult whose data is a PagedData under the result key: "files",
  // "symbols", "endpoints", "callers", "references", "symbols", "hotspots", "matches" in order.
  virtual QueryResult list_files(const ListFilesOptions& options = {}) = 0;
  virtual QueryResult search_symbols(const SearchSymbolsOptions& options) = 0;
  virtual QueryResult get_api_endpoints(const GetApiEndpointsOptions& options = {}) = 0;
  virtual QueryResult get_callers(const GetCallersOptions& options) = 0;
  virtual QueryResult get_references(const GetReferencesOptions& options) = 0;
  virtual QueryResult get_dead_code(const GetDeadCodeOptions& options = {}) = 0;
  virtual QueryResult get_hotspots(const GetHotspotsOptions& options = {}) = 0;
  virtual QueryResult search_code(const SearchCodeOptions& options) = 0;

  // Status: an AvailabilityResult; never falls back from the daemon to the command line.
  virtual AvailabilityResult check_availability() = 0;
  // The QueryResult of the tool's index status, unchanged; never falls back either.
  virtual QueryResult get_index_status() = 0;

  // The transport in force: "cli" or "mcp", or "auto" before an "auto" object's first query.
  virtual std::string effective_mode() const = 0;
};

// ---------------------------------------------------------------------------------------------
// The real discovery object.
// ---------------------------------------------------------------------------------------------
class OstrelDiscovery : public IDiscovery {
 public:
  // Makes the daemon client for a repository root. The default builds a plain
  // toolwire::Toolwire; tests pass one with short time-outs or a fixed endpoint.
  using ToolwireFactory =
      std::function<std::unique_ptr<toolwire::Toolwire>(const std::filesystem::path& repo_root)>;

  // `project_path`: the project directory, kept as given (a relative path stays relative; an
  // empty one names the current directory); the current directory, made absolute, when unset.
  // `timeout`: seconds allowed to each command-line run. `mode`: an OstrelMode; an invalid one
  // logs the warning "Invalid ostrel_mode '<mode>', defaulting to 'cli'" and becomes "cli".
  // Makes no contact with the tool. Throws OSError only when the current directory is needed
  // and cannot be read.
  explicit OstrelDiscovery(std::optional<std::filesystem::path> project_path = std::nullopt,
                           int timeout = DEFAULT_TIMEOUT, OstrelMode mode = "cli",
                           ToolwireFactory toolwire_factory = nullptr);
  ~OstrelDiscovery() override;
  OstrelDiscovery(const OstrelDiscovery&) = delete;
  OstrelDiscovery& operator=(const OstrelDiscovery&) = delete;

  const std::filesystem::path project_path;
  const int timeout;
  const OstrelMode mode;  // "cli", "mcp" or "auto"; never changes

  // The text form: "OstrelDiscovery(project_path='...', timeout=60, mode='cli')".
  std::string to_string() const;

  // IDiscovery. Each query builds its argument record (always-sent arguments in parameter
  // order, then the optional ones that are non-empty) and hands it to a dispatcher. Errors that
  // pass to the caller: those listed on _run_query, _paginate_query and _paginate_mcp_query.
  QueryResult get_file_symbols(const GetFileSymbolsOptions& options) override;
  QueryResult get_components() override;
  QueryResult get_dependencies(const GetDependenciesOptions& options = {}) override;
  QueryResult analyze_impact(const AnalyzeImpactOptions& options) override;
  QueryResult get_type_hierarchy(const GetTypeHierarchyOptions& options) override;
  QueryResult get_tests_for(const GetTestsForOptions& options) override;
  QueryResult get_code_for_test(const GetCodeForTestOptions& options) override;
  QueryResult find_circular_dependencies(
      const FindCircularDependenciesOptions& options = {}) override;
  QueryResult get_related_files(const GetRelatedFilesOptions& options) override;
  QueryResult get_file_imports(const GetFileImportsOptions& options) override;
  QueryResult list_files(const ListFilesOptions& options = {}) override;
  QueryResult search_symbols(const SearchSymbolsOptions& options) override;
  QueryResult get_api_endpoints(const GetApiEndpointsOptions& options = {}) override;
  QueryResult get_callers(const GetCallersOptions& options) override;
  QueryResult get_references(const GetReferencesOptions& options) override;
  QueryResult get_dead_code(const GetDeadCodeOptions& options = {}) override;
  QueryResult get_hotspots(const GetHotspotsOptions& options = {}) override;
  QueryResult search_code(const SearchCodeOptions& options) override;
  // Asks _should_use_mcp once, then runs the status query on that transport alone; `mode` in
  // the result is the effective mode after the query. Throws nothing for a failed query.
  AvailabilityResult check_availability() override;
  QueryResult get_index_status() override;
  std::string effective_mode() const override;

  // -------------------------------------------------------------------------------------------
  // The transport layer, public for tests; the scans use only the interface above.
  // -------------------------------------------------------------------------------------------

  // Whether the query about to run goes to the daemon. An "auto" object probes the daemon on its
  // first call and settles on "mcp" or "cli" (any error in the probe gives "cli" without a log
  // record); settling on "cli" gives the notice of set_auto_fallback_notice_stream.
  bool _should_use_mcp();

  // The object's daemon client, made on the first call and kept. Throws what making it throws.
  toolwire::Toolwire& _get_toolwire();

  // One run of `talmeq-ostrel query <tool>` with one "--flag value" pair per non-null member of
  // `args` (null or an object), in the project directory, bounded by `timeout` (when given and
  // not zero) or else the object's timeout. Returns one of the command-line QueryResult forms.
  // Throws TypeError when `args` is neither null nor an object.
  QueryResult _run_query(const std::string& tool, const Value& args = nullptr,
                         std::optional<int> timeout = std::nullopt);

  // Pages of `limit` items via _run_query, each with a copy of `args` followed by "limit" and
  // "offset"; stops when a page says no "has_more", brings no items, or after MAX_PAGES pages.
  // A failed page's record is returned unchanged. Throws TypeError as _run_query, and when a
  // page answer is not an object or its item member is not a list.
  QueryResult _paginate_query(const std::string& tool, const Value& args = nullptr,
                              int limit = DEFAULT_LIMIT, const std::string& result_key = "symbols");

  // One daemon call of `tool` with `args` (null or empty: an empty object). Every failure,
  // making the client included, is a failure record: the daemon client's own message, or
  // "MCP call failed: " and the message of any other error.
  QueryResult _run_mcp_query(const std::string& tool, const Value& args = nullptr);

  // The daemon twin of _paginate_query. Making the client is done once before the first page
  // and its error passes to the caller; a failed page gives a failure record as _run_mcp_query.
  // Throws as _paginate_query for a page answer of the wrong shape.
  QueryResult _paginate_mcp_query(const std::string& tool, const Value& args = nullptr,
                                  int limit = DEFAULT_LIMIT,
                                  const std::string& result_key = "symbols");

  // Runs the query on the daemon when _should_use_mcp says so, else on the command line; a
  // daemon failure that is a connection error logs "MCP daemon unavailable, falling back to CLI
  // mode: <error>", sets the effective mode to "cli" for good and reruns the query there.
  QueryResult _dispatch_query(const std::string& cli_tool, const std::string& mcp_tool,
                              const Value& args = nullptr);
  QueryResult _dispatch_paginated_query(const std::string& cli_tool, const std::string& mcp_tool,
                                        const Value& args = nullptr, int limit = DEFAULT_LIMIT,
                                        const std::string& result_key = "symbols");

  // Whether a daemon failure text means the daemon cannot be reached: it holds, in any case, one
  // of "connection refused", "daemon not running", "connect failed", "socket error",
  // "connection error", "timeout", "no such file or directory" or "cannot connect".
  static bool _is_connection_error(std::string_view error_msg);

 private:
  // Whether a daemon result is a connection failure; if so, logs the fall-back warning and puts
  // the object on the command line for good.
  bool _falls_back(const QueryResult& daemon_result);
  // Whether the daemon answers its status tool (the client made first if need be). Throws what
  // making the client throws and the client's plain errors.
  bool _probe_daemon();
  bool _daemon_busy = false;  // the last probe found the daemon busy
  // The index-status query on the transport _should_use_mcp chooses, without fall-back.
  QueryResult _run_status_query();

  std::string _effective_mode;
  // Held by a shared pointer only so that this header needs no complete Toolwire type; the
  // object is its sole owner.
  std::shared_ptr<toolwire::Toolwire> _toolwire;
  ToolwireFactory _toolwire_factory;
};

}  // namespace plovet::core::ostrel_discovery
