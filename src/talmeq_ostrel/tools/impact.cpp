// analyze-impact: what a change to a symbol may reach, from its callers (name-based) and from
// the files that import its file.

#include <climits>
#include <map>
#include <set>
#include <tuple>

#include "talmeq_ostrel/model/graph.hpp"
#include "talmeq_ostrel/model/testlinks.hpp"
#include "talmeq_ostrel/model/usage.hpp"
#include "talmeq_ostrel/tools/coverage.hpp"
#include "talmeq_ostrel/tools/table.hpp"

namespace talmeq_ostrel::tools {

namespace {

struct FileFacts {
  std::string component;
  bool is_test = false;
};

std::map<std::string, FileFacts> file_facts(const Context& ctx) {
  std::map<std::string, FileFacts> facts;
  store::Stmt q = ctx.db.prepare("SELECT path, component, is_test FROM files");
  while (q.step()) facts[q.text_at(0)] = {q.text_at(1), q.int_at(2) != 0};
  return facts;
}

// "low", "medium" or "high" by how many files and components a change reaches.
const char* risk(size_t files, size_t components) {
  if (files >= 20 || components >= 3) return "high";
  if (files >= 5 || components >= 2) return "medium";
  return "low";
}

// The distinct callers, split into direct (depth 1) and transitive ones; callers in test files
// only when `tests`.
std::pair<Value, Value> caller_lists(const std::vector<usage::Caller>& callers,
                                     const std::map<std::string, FileFacts>& facts, bool tests) {
  Value direct = Value::array(), transitive = Value::array();
  std::set<std::tuple<std::string, std::int64_t, std::string>> seen;
  for (const auto& c : callers) {
    const auto& s = c.site;
    if (!tests && facts.at(s.file).is_test) continue;
    std::string name = s.enclosing ? s.enclosing->name : "<module>";
    if (!seen.emplace(s.file, s.enclosing ? s.enclosing->line : 0, name).second) continue;
    Value record = {{"name", name},
                    {"fqn", s.enclosing ? s.enclosing->fqn : s.file},
                    {"kind", s.enclosing ? s.enclosing->kind : "module"},
                    {"file", s.file},
                    {"line", s.enclosing ? Value(s.enclosing->line) : Value(nullptr)},
                    {"depth", c.depth}};
    (c.depth == 1 ? direct : transitive).push_back(std::move(record));
  }
  return {std::move(direct), std::move(transitive)};
}

}  // namespace

Value analyze_impact(const Context& ctx, const Value& args) {
  std::string fqn = args.at("fqn").get<std::string>();
  int depth = static_cast<int>(args.value("depth", 3LL));
  bool include_tests = args.value("include_tests", true);
  usage::Search search(ctx.db, ctx.root, {.stop = ctx.abandoned});
  auto target = search.target(fqn);
  auto facts = file_facts(ctx);

  // 1. Callers, to `depth`.
  auto callers =
      target.definitions.empty() ? std::vector<usage::Caller>{} : search.callers(target, depth);
  auto [direct, transitive] = caller_lists(callers, facts, include_tests);

  // 2. The files of those callers and the files importing the defining files (or using them
  // from the same package), to `depth` levels.
  std::set<std::string> defining, reached;
  for (const auto& d : target.definitions) defining.insert(d.file);
  for (const auto& c : callers) reached.insert(c.site.file);
  for (const auto& f : graph::reachers(graph::use_graph(ctx.db).reversed(), defining, depth))
    reached.insert(f);

  // 3. Split into code and tests; the tests of the defining files count too.
  std::set<std::string> files, tests, components;
  for (const auto& f : reached) (facts.at(f).is_test ? tests : files).insert(f);
  for (const auto& f : testlinks::tests_of_files(ctx.db, defining)) tests.insert(f);
  if (!include_tests) tests.clear();
  for (const auto& f : files) components.insert(facts.at(f).component);

  Value answer = Value::object();
  answer["target"] = fqn;
  answer["found"] = !target.definitions.empty();
  answer["depth"] = depth;
  answer["direct"] = std::move(direct);
  answer["transitive"] = std::move(transitive);
  answer["affected_files"] = files;
  answer["affected_tests"] = tests;
  answer["affected_components"] = components;
  answer["risk"] = risk(files.size(), components.size());
  answer["total_affected"] = files.size() + tests.size();
  answer["precision"] = usage::PRECISION;
  answer["truncated"] = search.truncated();
  coverage::note_too_large(answer, search.unread());
  if (target.definitions.empty()) {
    coverage::note_undefined(ctx, answer, fqn);
    // What it may reach from a file no reader reads is not known: no risk is given.
    if (answer.contains("unread_languages")) answer["risk"] = "unknown";
  }
  return answer;
}

}  // namespace talmeq_ostrel::tools
