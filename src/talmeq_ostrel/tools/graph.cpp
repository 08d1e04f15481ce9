// get-components, get-dependencies and find-circular-dependencies: the components of the
// repository and the import graphs between them.

#include <algorithm>
#include <map>
#include <set>

#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/model/graph.hpp"
#include "talmeq_ostrel/model/imports.hpp"
#include "talmeq_ostrel/text/paths.hpp"
#include "talmeq_ostrel/tools/table.hpp"
#include "talmeq_ostrel/tools/toolkit.hpp"

namespace talmeq_ostrel::tools {

namespace {

// The tallies for one component in get_components. manifest stays null until a manifest file is
// found directly in the component's own folder.
struct Component {
  Value manifest = nullptr;
  std::map<std::string, long long> languages;
  long long files = 0, symbols = 0;
};

// Language -> files, most files first, then by name.
Value language_counts(const std::map<std::string, long long>& counts) {
  // The pairs are copied out of the name-ordered map, so stable_sort keeps names in alphabetical
  // order among equal counts: {go:2, python:2, yaml:1} gives go, python, yaml.
  std::vector<std::pair<std::string, long long>> sorted(counts.begin(), counts.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  // The members are inserted in the sorted order, and the result keeps that order.
  Value out = Value::object();
  for (const auto& [language, n] : sorted) out[language] = n;
  return out;
}

}  // namespace

// Makes one pass over the files in path order, adding each file to its component's tallies. The
// answer lists components by name, in std::map order.
Value get_components(const Context& ctx, const Value&) {
  std::map<std::string, Component> found;
  store::Stmt q =
      ctx.db.prepare("SELECT component, path, language, symbol_count FROM files ORDER BY path");
  while (q.step()) {
    std::string name = q.text_at(0), path = q.text_at(1), language = q.text_at(2);
    // operator[] creates a component's tallies the first time one of its files is seen.
    Component& c = found[name];
    ++c.files;
    c.symbols += q.int_at(3);
    // A file without a language still counts in file_count, but not under languages.
    if (!language.empty()) ++c.languages[language];
    // The component "." is compared as the empty folder.
    std::string folder = name == "." ? "" : name;
    // Rows come in path order, so the first manifest met directly in the folder wins. A manifest
    // in a subfolder of the component does not count.
    if (c.manifest.is_null() && paths::dir_of(path) == folder &&
        languages::is_manifest(paths::file_name(path)))
      c.manifest = path;
  }
  Value list = Value::array();
  for (const auto& [name, c] : found) {
    Value record = Value::object();
    record["name"] = name;
    record["path"] = name;
    record["manifest"] = c.manifest;
    record["languages"] = language_counts(c.languages);
    record["file_count"] = c.files;
    record["symbol_count"] = c.symbols;
    list.push_back(std::move(record));
  }
  return {{"components", std::move(list)}};
}

Value get_dependencies(const Context& ctx, const Value& args) {
  auto component = toolkit::component_arg(ctx, args);
  Value dependencies = Value::array();
  graph::Graph components = graph::component_graph(ctx.db);
  // With a component given, only edges whose source is that component are kept; edges into it are
  // dropped.
  for (const auto& [source, targets] : components.edges) {
    if (component && source != *component) continue;
    for (const auto& [target, count] : targets)
      dependencies.push_back({{"source", source},
                              {"target", target},
                              {"import_count", count},
                              {"declared", components.declared.count({source, target}) > 0}});
  }
  // An import outside the repository counts for the package its language's rules name (a Python
  // "flask.Flask" for flask), once per line.
  store::Stmt q = ctx.db.prepare(
      "SELECT f.component, i.module, f.language, i.file_id, i.line FROM imports i "
      "JOIN files f ON f.id = i.file_id WHERE i.external = 1 AND (?1 IS NULL OR f.component = ?1)");
  if (component) q.bind(1, *component);  // unbound: NULL, every component
  std::map<std::pair<std::string, std::string>, std::set<std::pair<std::int64_t, std::int64_t>>>
      lines;
  while (q.step()) {
    std::string module = imports::external_package(q.text_at(2), q.text_at(1));
    lines[{q.text_at(0), module}].emplace(q.int_at(3), q.int_at(4));
  }
  Value external = Value::array();
  // The map's order sorts external imports by source, then by module.
  for (const auto& [key, at] : lines)
    external.push_back({{"source", key.first},
                        {"module", key.second},
                        {"count", static_cast<long long>(at.size())}});
  Value answer = Value::object();
  answer["component"] = component ? Value(*component) : Value(nullptr);
  answer["dependencies"] = std::move(dependencies);
  answer["external"] = std::move(external);
  return answer;
}

Value find_circular_dependencies(const Context& ctx, const Value& args) {
  std::string level = args.value("level", "component");
  // Any level other than "file" builds the component graph.
  graph::Graph g = level == "file" ? graph::file_graph(ctx.db) : graph::component_graph(ctx.db);
  Value cycles = Value::array();
  for (const auto& nodes : graph::cycles(g))
    cycles.push_back({{"nodes", nodes}, {"length", static_cast<long long>(nodes.size())}});
  Value answer = Value::object();
  answer["level"] = level;
  // count is the number of cycles found, not the number of nodes in them.
  answer["count"] = static_cast<long long>(cycles.size());
  answer["cycles"] = std::move(cycles);
  return answer;
}

}  // namespace talmeq_ostrel::tools
