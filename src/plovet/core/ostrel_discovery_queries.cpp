// The query catalogue: each query method builds its argument record and names its tool. The
// record holds the arguments sent always, in parameter order, then the optional ones that are
// not empty; its member order is the order on the command line and in the daemon request.

#include "plovet/core/ostrel_discovery.hpp"

namespace plovet::core::ostrel_discovery {

namespace {

// An argument record under construction.
class Args {
 public:
  // Sets a member that is sent whatever its value, false and 0 included. Members keep the order
  // they were first set in, which becomes the flag order.
  Args& always(const char* name, Value value) {
    record_[name] = std::move(value);
    return *this;
  }
  // Sent only when set and not empty: an empty text or list is never sent.
  template <class T>
  Args& if_non_empty(const char* name, const std::optional<T>& value) {
    if (value && !value->empty()) record_[name] = *value;
    return *this;
  }
  const Value& record() const { return record_; }

 private:
  // Starts as an empty object, so a query with no members still passes a record rather than null.
  Value record_ = Value::object();
};

}  // namespace

// With include_private true and kinds ["class"], the command line reads "query get-file-symbols
// --path <path> --include-private true --kinds class". The first name passed is the hyphenated one
// the command line takes; the second is the underscored form.
QueryResult OstrelDiscovery::get_file_symbols(const GetFileSymbolsOptions& o) {
  Args args;
  args.always("path", o.path).always("include_private", o.include_private);
  args.if_non_empty("kinds", o.kinds);
  return _dispatch_query("get-file-symbols", "get_file_symbols", args.record());
}

// An empty record: the command line gets only "query get-components".
QueryResult OstrelDiscovery::get_components() {
  return _dispatch_query("get-components", "get_components", Args().record());
}

// With no component set the record is empty and no flag is sent.
QueryResult OstrelDiscovery::get_dependencies(const GetDependenciesOptions& o) {
  Args args;
  args.if_non_empty("component", o.component);
  return _dispatch_query("get-dependencies", "get_dependencies", args.record());
}

QueryResult OstrelDiscovery::analyze_impact(const AnalyzeImpactOptions& o) {
  Args args;
  args.always("fqn", o.fqn).always("depth", o.depth).always("include_tests", o.include_tests);
  return _dispatch_query("analyze-impact", "analyze_impact", args.record());
}

QueryResult OstrelDiscovery::get_type_hierarchy(const GetTypeHierarchyOptions& o) {
  Args args;
  args.always("fqn", o.fqn).always("direction", o.direction).always("depth", o.depth);
  return _dispatch_query("get-type-hierarchy", "get_type_hierarchy", args.record());
}

QueryResult OstrelDiscovery::get_tests_for(const GetTestsForOptions& o) {
  Args args;
  args.always("path", o.path).always("include_indirect", o.include_indirect);
  return _dispatch_query("get-tests-for", "get_tests_for", args.record());
}

QueryResult OstrelDiscovery::get_code_for_test(const GetCodeForTestOptions& o) {
  Args args;
  args.always("path", o.path);
  return _dispatch_query("get-code-for-test", "get_code_for_test", args.record());
}

QueryResult OstrelDiscovery::find_circular_dependencies(const FindCircularDependenciesOptions& o) {
  Args args;
  args.always("level", o.level);
  return _dispatch_query("find-circular-dependencies", "find_circular_dependencies", args.record());
}

QueryResult OstrelDiscovery::get_related_files(const GetRelatedFilesOptions& o) {
  Args args;
  args.always("path", o.path);
  args.if_non_empty("relationship_types", o.relationship_types);
  return _dispatch_query("get-related-files", "get_related_files", args.record());
}

QueryResult OstrelDiscovery::get_file_imports(const GetFileImportsOptions& o) {
  Args args;
  args.always("path", o.path);
  return _dispatch_query("get-file-imports", "get_file_imports", args.record());
}

// Each paged query hands over the page size and the answer member holding its items. Paging
// appends limit and offset after these members, so the first page ends "--limit N --offset 0".
QueryResult OstrelDiscovery::list_files(const ListFilesOptions& o) {
  Args args;
  args.always("include_stats", o.include_stats);
  args.if_non_empty("pattern", o.pattern).if_non_empty("path", o.path);
  args.if_non_empty("component", o.component);
  return _dispatch_paginated_query("list-files", "list_files", args.record(), o.limit, "files");
}

QueryResult OstrelDiscovery::search_symbols(const SearchSymbolsOptions& o) {
  Args args;
  args.always("query", o.query);
  args.if_non_empty("kind", o.kind);
  return _dispatch_paginated_query("search-symbols", "search_symbols", args.record(), o.limit,
                                   "symbols");
}

QueryResult OstrelDiscovery::get_api_endpoints(const GetApiEndpointsOptions& o) {
  Args args;
  args.if_non_empty("kind", o.kind);
  return _dispatch_paginated_query("get-api-endpoints", "get_api_endpoints", args.record(), o.limit,
                                   "endpoints");
}

QueryResult OstrelDiscovery::get_callers(const GetCallersOptions& o) {
  Args args;
  args.always("fqn", o.fqn).always("depth", o.depth);
  return _dispatch_paginated_query("get-callers", "get_callers", args.record(), o.limit, "callers");
}

QueryResult OstrelDiscovery::get_references(const GetReferencesOptions& o) {
  Args args;
  args.always("fqn", o.fqn);
  return _dispatch_paginated_query("get-references", "get_references", args.record(), o.limit,
                                   "references");
}

// Its items sit under "symbols", the same member search_symbols reads.
QueryResult OstrelDiscovery::get_dead_code(const GetDeadCodeOptions& o) {
  Args args;
  args.if_non_empty("component", o.component);
  return _dispatch_paginated_query("get-dead-code", "get_dead_code", args.record(), o.limit,
                                   "symbols");
}

QueryResult OstrelDiscovery::get_hotspots(const GetHotspotsOptions& o) {
  Args args;
  // since and group_by are sent whatever their values, because always skips the emptiness check.
  args.always("since", o.since).always("group_by", o.group_by);
  return _dispatch_paginated_query("get-hotspots", "get_hotspots", args.record(), o.limit,
                                   "hotspots");
}

QueryResult OstrelDiscovery::search_code(const SearchCodeOptions& o) {
  // The two flags come before the optional file pattern, not in parameter order.
  Args args;
  args.always("query", o.query).always("is_regex", o.is_regex);
  args.always("source_only", o.source_only);
  args.if_non_empty("file_pattern", o.file_pattern);
  return _dispatch_paginated_query("search-code", "search_code", args.record(), o.limit, "matches");
}

}  // namespace plovet::core::ostrel_discovery
