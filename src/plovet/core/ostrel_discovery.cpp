#include "plovet/core/ostrel_discovery.hpp"

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"

namespace plovet::core::ostrel_discovery {

using plovet::base::TypeError;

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
  if (!items.is_array()) throw TypeError("paged items must be a list");
  PagedData data = Value::object();
  auto fetched = items.size();
  data[std::string(result_key)] = std::move(items);
  data["total_count"] = std::move(total_count);
  data["fetched_count"] = fetched;
  return data;
}

namespace {
QueryResult not_ready() { return query_failure("not built yet"); }
std::filesystem::path default_project(std::optional<std::filesystem::path> given) {
  return given ? *given : std::filesystem::path(plovet::base::fsx::current_dir());
}
}  // namespace

OstrelDiscovery::OstrelDiscovery(std::optional<std::filesystem::path> project_path, int timeout,
                                 OstrelMode mode, ToolwireFactory toolwire_factory)
    : project_path(default_project(std::move(project_path))),
      timeout(timeout),
      mode(std::move(mode)),
      _effective_mode(this->mode),
      _toolwire_factory(std::move(toolwire_factory)) {}
OstrelDiscovery::~OstrelDiscovery() = default;
std::string OstrelDiscovery::to_string() const { return "OstrelDiscovery()"; }
QueryResult OstrelDiscovery::get_file_symbols(const GetFileSymbolsOptions&) { return not_ready(); }
QueryResult OstrelDiscovery::get_components() { return not_ready(); }
QueryResult OstrelDiscovery::get_dependencies(const GetDependenciesOptions&) { return not_ready(); }
QueryResult OstrelDiscovery::analyze_impact(const AnalyzeImpactOptions&) { return not_ready(); }
QueryResult OstrelDiscovery::get_type_hierarchy(const GetTypeHierarchyOptions&) { return not_ready(); }
QueryResult OstrelDiscovery::get_tests_for(const GetTestsForOptions&) { return not_ready(); }
QueryResult OstrelDiscovery::get_code_for_test(const GetCodeForTestOptions&) { return not_ready(); }
QueryResult OstrelDiscovery::find_circular_dependencies(const FindCircularDependenciesOptions&) {
  return not_ready();
}
QueryResult OstrelDiscovery::get_related_files(const GetRelatedFilesOptions&) { return not_ready(); }
QueryResult OstrelDiscovery::get_file_imports(const GetFileImportsOptions&) { return not_ready(); }
QueryResult OstrelDiscovery::list_files(const ListFilesOptions&) { return not_ready(); }
QueryResult OstrelDiscovery::search_symbols(const SearchSymbolsOptions&) { return not_ready(); }
QueryResult OstrelDiscovery::get_api_endpoints(const GetApiEndpointsOptions&) { return not_ready(); }
QueryResult OstrelDiscovery::get_callers(const GetCallersOptions&) { return not_ready(); }
QueryResult OstrelDiscovery::get_references(const GetReferencesOptions&) { return not_ready(); }
QueryResult OstrelDiscovery::get_dead_code(const GetDeadCodeOptions&) { return not_ready(); }
QueryResult OstrelDiscovery::get_hotspots(const GetHotspotsOptions&) { return not_ready(); }
QueryResult OstrelDiscovery::search_code(const SearchCodeOptions&) { return not_ready(); }
AvailabilityResult OstrelDiscovery::check_availability() { return not_ready(); }
QueryResult OstrelDiscovery::get_index_status() { return not_ready(); }
std::string OstrelDiscovery::effective_mode() const { return _effective_mode; }
bool OstrelDiscovery::_should_use_mcp() { return false; }
toolwire::Toolwire& OstrelDiscovery::_get_toolwire() {
  throw plovet::base::ImportError("the daemon client is not built yet");
}
QueryResult OstrelDiscovery::_run_query(const std::string&, const Value&, std::optional<int>) {
  return not_ready();
}
QueryResult OstrelDiscovery::_paginate_query(const std::string&, const Value&, int,
                                             const std::string&) {
  return not_ready();
}
QueryResult OstrelDiscovery::_run_mcp_query(const std::string&, const Value&) { return not_ready(); }
QueryResult OstrelDiscovery::_paginate_mcp_query(const std::string&, const Value&, int,
                                                 const std::string&) {
  return not_ready();
}
QueryResult OstrelDiscovery::_dispatch_query(const std::string&, const std::string&, const Value&) {
  return not_ready();
}
QueryResult OstrelDiscovery::_dispatch_paginated_query(const std::string&, const std::string&,
                                                       const Value&, int, const std::string&) {
  return not_ready();
}
bool OstrelDiscovery::_is_connection_error(std::string_view) { return false; }

}  // namespace plovet::core::ostrel_discovery
