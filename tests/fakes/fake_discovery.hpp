#pragma once
// An in-memory discovery object for tests of the scans: canned answers per method and arguments,
// a log of every call, and a settable effective mode.
//
//   FakeDiscovery d;
//   d.answer("check_availability", FakeDiscovery::ready());
//   d.answer("get_file_symbols", {{"path", "a.py"}}, FakeDiscovery::ok({{"symbols", {1}}}));
//   d.answer("get_callers", FakeDiscovery::paged("callers", {"x"}));
//   d.answer("get_references", FakeDiscovery::fail("boom"));
//
// Each call is logged as its method name and its arguments: an object of the options struct's
// fields in declaration order (an unset optional field as null). A canned answer matches a call
// of its method when every member of its `when` object equals the call's argument of that name
// (an empty `when` matches every call); of several matching answers the one given last wins, so
// a general answer can be given first and narrower ones after it. A call that no answer matches
// gets {"success": false, "error": "no canned answer for <method>"}.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plovet/base/value.hpp"
#include "plovet/core/ostrel_discovery.hpp"

namespace plovet::testing {

namespace od = plovet::core::ostrel_discovery;

class FakeDiscovery : public plovet::core::ostrel_discovery::IDiscovery {
 public:
  using Value = plovet::base::Value;
  using QueryResult = plovet::core::ostrel_discovery::QueryResult;

  struct Call {
    std::string method;
    Value args;  // an object
  };

  // ----- Builders of answers -----

  // {"success": true, "data": data}
  static QueryResult ok(Value data) {
    return plovet::core::ostrel_discovery::query_success(std::move(data));
  }
  // A paged success: {"success": true, "data": {key: items, "total_count": n, "fetched_count": n}}.
  static QueryResult paged(std::string_view key, Value items) {
    const auto count = items.size();
    return ok(plovet::core::ostrel_discovery::paged_data(key, std::move(items), count));
  }
  // {"success": false, "error": error}
  static QueryResult fail(std::string error) {
    return plovet::core::ostrel_discovery::query_failure(std::move(error));
  }
  // The availability answer of a usable index (or, with `is_ready` false, of one still building).
  static Value ready(bool is_ready = true) {
    return Value{{"success", true},    {"available", true},
                 {"ready", is_ready},  {"status", is_ready ? "ready" : "indexing"},
                 {"files_indexed", 3}, {"symbols_indexed", 9},
                 {"mode", "cli"}};
  }
  // The availability answer when the tool cannot be used.
  static Value unavailable(std::string error = "talmeq-ostrel not found") {
    return Value{{"success", false},
                 {"available", false},
                 {"ready", false},
                 {"mode", "cli"},
                 {"error", std::move(error)}};
  }

  // ----- Set-up -----

  // Answers every call of `method` whose arguments match `when` with `result`.
  void answer(std::string method, Value when, QueryResult result) {
    answers_.push_back({std::move(method), std::move(when), std::move(result)});
  }
  // Answers every call of `method` with `result`.
  void answer(std::string method, QueryResult result) {
    answer(std::move(method), Value::object(), std::move(result));
  }

  // The effective mode reported; a test may change it at any time (also from on_call).
  std::string mode = "cli";
  // Called after each call is logged and before it is answered.
  std::function<void(const Call&)> on_call;
  // Every call so far, oldest first.
  std::vector<Call> calls;

  // The method names of the calls so far, oldest first.
  std::vector<std::string> methods() const {
    std::vector<std::string> names;
    for (const auto& call : calls) names.push_back(call.method);
    return names;
  }

  // ----- IDiscovery -----

  QueryResult get_file_symbols(const od::GetFileSymbolsOptions& o) override {
    return call(
        "get_file_symbols",
        {{"path", o.path}, {"kinds", opt(o.kinds)}, {"include_private", o.include_private}});
  }
  QueryResult get_components() override { return call("get_components", Value::object()); }
  QueryResult get_dependencies(const od::GetDependenciesOptions& o = {}) override {
    return call("get_dependencies", {{"component", opt(o.component)}});
  }
  QueryResult analyze_impact(const od::AnalyzeImpactOptions& o) override {
    return call("analyze_impact",
                {{"fqn", o.fqn}, {"depth", o.depth}, {"include_tests", o.include_tests}});
  }
  QueryResult get_type_hierarchy(const od::GetTypeHierarchyOptions& o) override {
    return call("get_type_hierarchy",
                {{"fqn", o.fqn}, {"direction", o.direction}, {"depth", o.depth}});
  }
  QueryResult get_tests_for(const od::GetTestsForOptions& o) override {
    return call("get_tests_for", {{"path", o.path}, {"include_indirect", o.include_indirect}});
  }
  QueryResult get_code_for_test(const od::GetCodeForTestOptions& o) override {
    return call("get_code_for_test", {{"path", o.path}});
  }
  QueryResult find_circular_dependencies(
      const od::FindCircularDependenciesOptions& o = {}) override {
    return call("find_circular_dependencies", {{"level", o.level}});
  }
  QueryResult get_related_files(const od::GetRelatedFilesOptions& o) override {
    return call("get_related_files",
                {{"path", o.path}, {"relationship_types", opt(o.relationship_types)}});
  }
  QueryResult get_file_imports(const od::GetFileImportsOptions& o) override {
    return call("get_file_imports", {{"path", o.path}});
  }
  QueryResult list_files(const od::ListFilesOptions& o = {}) override {
    return call("list_files", {{"pattern", opt(o.pattern)},
                               {"path", opt(o.path)},
                               {"component", opt(o.component)},
                               {"include_stats", o.include_stats},
                               {"limit", o.limit}});
  }
  QueryResult search_symbols(const od::SearchSymbolsOptions& o) override {
    return call("search_symbols", {{"query", o.query}, {"kind", opt(o.kind)}, {"limit", o.limit}});
  }
  QueryResult get_api_endpoints(const od::GetApiEndpointsOptions& o = {}) override {
    return call("get_api_endpoints", {{"kind", opt(o.kind)}, {"limit", o.limit}});
  }
  QueryResult get_callers(const od::GetCallersOptions& o) override {
    return call("get_callers", {{"fqn", o.fqn}, {"depth", o.depth}, {"limit", o.limit}});
  }
  QueryResult get_references(const od::GetReferencesOptions& o) override {
    return call("get_references", {{"fqn", o.fqn}, {"limit", o.limit}});
  }
  QueryResult get_dead_code(const od::GetDeadCodeOptions& o = {}) override {
    return call("get_dead_code", {{"component", opt(o.component)}, {"limit", o.limit}});
  }
  QueryResult get_hotspots(const od::GetHotspotsOptions& o = {}) override {
    return call("get_hotspots", {{"since", o.since}, {"group_by", o.group_by}, {"limit", o.limit}});
  }
  QueryResult search_code(const od::SearchCodeOptions& o) override {
    return call("search_code", {{"query", o.query},
                                {"is_regex", o.is_regex},
                                {"file_pattern", opt(o.file_pattern)},
                                {"source_only", o.source_only},
                                {"limit", o.limit}});
  }
  Value check_availability() override { return call("check_availability", Value::object()); }
  QueryResult get_index_status() override { return call("get_index_status", Value::object()); }
  std::string effective_mode() const override { return mode; }

 private:
  struct Answer {
    std::string method;
    Value when;
    QueryResult result;
  };

  template <class T>
  static Value opt(const std::optional<T>& value) {
    return value ? Value(*value) : Value(nullptr);
  }

  QueryResult call(const std::string& method, Value args) {
    calls.push_back({method, std::move(args)});
    const Call logged = calls.back();
    if (on_call) on_call(logged);
    for (auto canned = answers_.rbegin(); canned != answers_.rend(); ++canned) {
      if (canned->method == method && matches(canned->when, logged.args)) return canned->result;
    }
    return fail("no canned answer for " + method);
  }

  static bool matches(const Value& when, const Value& args) {
    for (const auto& [key, expected] : when.items()) {
      const auto found = args.find(key);
      if (found == args.end() || *found != expected) return false;
    }
    return true;
  }

  std::vector<Answer> answers_;
};

}  // namespace plovet::testing
