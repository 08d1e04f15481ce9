// The import graphs of the index (files and components), the use graph, and their cycles.

#include "talmeq_ostrel/model/graph.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/model/imports.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::graph {

namespace {

// The names of the languages whose rows link files of one package by one of `kinds`, as an SQL
// list ("'a', 'b'"); "''" when none does.
std::string names_of(std::initializer_list<lang::SamePackage> kinds) {
  // Quotes and joins the name of each row of the language table whose same_package is one of
  // `kinds`, in table order: two matching rows named x and y give "'x', 'y'". With no match the
  // answer is "''" rather than an empty string, so the SQL built around it still has one item
  // inside IN (...).
  std::string out;
  for (const auto& row : languages::LANGUAGES())
    if (std::find(kinds.begin(), kinds.end(), row.same_package) != kinds.end())
      out += (out.empty() ? "'" : ", '") + std::string(row.name) + "'";
  return out.empty() ? "''" : out;
}

// Both graphs from one pass over the resolved imports.
Graph load(const store::Db& db, bool components) {
  Graph graph;
  // The inner join on resolved_file_id keeps only imports that resolve to an indexed file. Columns
  // 0 and 2 are the two paths, and 1 and 3 are their components.
  store::Stmt q = db.prepare(
      "SELECT s.path, s.component, t.path, t.component FROM imports i "
      "JOIN files s ON s.id = i.file_id JOIN files t ON t.id = i.resolved_file_id");
  while (q.step()) {
    std::string source = q.text_at(components ? 1 : 0), target = q.text_at(components ? 3 : 2);
    // Skipping equal ends drops a file importing itself and, in the component graph, an import
    // between two files of one component. Every other import adds one to its edge's count.
    if (source != target) graph.add(source, target);
  }
  return graph;
}

// Tarjan's algorithm without recursion, over nodes numbered in sorted order.
class Tarjan {
 public:
  // adj_ is held by reference, so the adjacency lists must outlive the object. kNone in index_
  // marks a node not yet visited.
  explicit Tarjan(const std::vector<std::vector<size_t>>& adjacent)
      : adj_(adjacent),
        index_(adjacent.size(), kNone),
        low_(adjacent.size(), 0),
        on_stack_(adjacent.size(), false) {}

  // Each node still unvisited starts a new search tree, taken in number order, so the output order
  // is fixed for a given graph.
  std::vector<std::vector<size_t>> run() {
    for (size_t v = 0; v < adj_.size(); ++v)
      if (index_[v] == kNone) visit(v);
    return components_;
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // Index and low link both take the next counter value. The frame's edge cursor starts at 0, and
  // frames_ stands in for the call stack of the recursive form.
  void open(size_t v) {
    index_[v] = low_[v] = next_++;
    stack_.push_back(v);
    on_stack_[v] = true;
    frames_.emplace_back(v, 0);
  }

  // Example: with a→b, b→a and b→c, numbered 0, 1, 2: b sees a on the stack, so low[b] becomes 0.
  // c finishes with low 2, equal to its index, and closes alone. b then hands low 0 back to a, and
  // a closes {b, a}.
  void visit(size_t root) {
    open(root);
    while (!frames_.empty()) {
      // `edge` is advanced before open(w) pushes a new frame. That push may reallocate frames_ and
      // leave v and edge dangling, so the loop continues at once and binds them again.
      auto& [v, edge] = frames_.back();
      if (edge < adj_[v].size()) {
        size_t w = adj_[v][edge++];
        // A node already visited but off the stack belongs to a component that has closed, so it
        // is ignored.
        if (index_[w] == kNone)
          open(w);
        else if (on_stack_[w])
          low_[v] = std::min(low_[v], index_[w]);
        continue;
      }
      // v is copied before pop_back because the binding refers to the frame being removed. Passing
      // the low link to the new top frame does the work of a return from the recursive call.
      size_t done = v;
      frames_.pop_back();
      if (!frames_.empty())
        low_[frames_.back().first] = std::min(low_[frames_.back().first], low_[done]);
      if (low_[done] == index_[done]) close(done);
    }
  }

  // Pops the stack down to and including v. Components of one node are dropped, so only groups of
  // two or more are reported as cycles.
  void close(size_t v) {
    std::vector<size_t> component;
    size_t w;
    do {
      w = stack_.back();
      stack_.pop_back();
      on_stack_[w] = false;
      component.push_back(w);
    } while (w != v);
    if (component.size() >= 2) components_.push_back(std::move(component));
  }

  const std::vector<std::vector<size_t>>& adj_;
  std::vector<size_t> index_, low_;
  std::vector<bool> on_stack_;
  std::vector<size_t> stack_;
  std::vector<std::pair<size_t, size_t>> frames_;  // node, next edge to follow
  size_t next_ = 0;
  std::vector<std::vector<size_t>> components_;
};

}  // namespace

// operator[] creates the target's count at 0 before the increment, so a new edge starts at 1.
void Graph::add(const std::string& source, const std::string& target) {
  nodes.insert(source);
  nodes.insert(target);
  ++edges[source][target];
}

// try_emplace leaves an existing import count alone. A declared dependency with no import is
// stored as an edge with count 0.
void Graph::declare(const std::string& source, const std::string& target) {
  nodes.insert(source);
  nodes.insert(target);
  edges[source].try_emplace(target, 0);
  declared.emplace(source, target);
}

// Edges with count 0 are included, so declared dependencies are followed too.
std::map<std::string, std::set<std::string>> Graph::reversed() const {
  std::map<std::string, std::set<std::string>> back;
  for (const auto& [source, targets] : edges)
    for (const auto& [target, count] : targets) back[target].insert(source);
  return back;
}

Graph file_graph(const store::Db& db) { return load(db, false); }
Graph use_graph(const store::Db& db) {
  Graph graph = load(db, false);
  // The package of each file that declares one (a 'package' or 'namespace' symbol).
  std::map<std::int64_t, std::string> package;
  // Combined with emplace, ORDER BY line means a file declaring several packages or namespaces
  // keeps the one on its lowest line.
  store::Stmt p = db.prepare(
      "SELECT s.file_id, s.name FROM symbols s JOIN files f ON f.id = s.file_id WHERE s.kind IN "
      "('package', 'namespace') AND f.language IN (" +
      names_of({lang::SamePackage::declared}) + ") ORDER BY s.line");
  while (p.step()) package.emplace(p.int_at(0), p.text_at(1));
  // The types a file uses from its package; where a package is a folder, its top-level
  // functions too.
  std::string folder_packaged = names_of({lang::SamePackage::folder});
  // Pairs each type (or top-level function) defined in file d with every occurrence of its name in
  // another file u of the same language. A single pair of files may therefore come back on many
  // rows.
  store::Stmt q = db.prepare(
      "SELECT u.id, u.path, d.id, d.path, d.language FROM symbols s "
      "JOIN files d ON d.id = s.file_id "
      "JOIN occurrences o ON o.name = s.name AND o.file_id <> s.file_id "
      "JOIN files u ON u.id = o.file_id AND u.language = d.language "
      "WHERE d.language IN (" +
      names_of({lang::SamePackage::declared, lang::SamePackage::folder}) +
      ") AND (s.kind IN ('class', 'interface', 'type', 'enum') OR (d.language IN (" +
      folder_packaged + ") AND s.kind = 'function' AND s.scope_kind IN ('', 'package')))");
  while (q.step()) {
    std::string user = q.text_at(1), defining = q.text_at(3);
    bool same;
    // Files without a declared package never match, since both lookups must succeed.
    if (languages::find(q.text_at(4))->same_package == lang::SamePackage::folder) {
      same = paths::dir_of(user) == paths::dir_of(defining);
    } else {
      auto a = package.find(q.int_at(0)), b = package.find(q.int_at(2));
      same = a != package.end() && b != package.end() && a->second == b->second;
    }
    // The check stops repeated rows from adding to the count, and it also leaves pairs already
    // linked by an import untouched. A use-only edge keeps count 1.
    if (same && !graph.edges[user].count(defining)) graph.add(user, defining);
  }
  return graph;
}

// Declarations come after the imports are loaded so that try_emplace keeps the import counts.
Graph component_graph(const store::Db& db) {
  Graph graph = load(db, true);
  store::Stmt q = db.prepare("SELECT source, target FROM declared_dependencies");
  while (q.step()) graph.declare(q.text_at(0), q.text_at(1));
  return graph;
}

// Numbers follow the sorted node set, so sorting the numbers in a component also sorts it by name.
std::vector<std::vector<std::string>> cycles(const Graph& graph) {
  std::vector<std::string> names(graph.nodes.begin(), graph.nodes.end());
  std::map<std::string, size_t> number;
  for (size_t i = 0; i < names.size(); ++i) number[names[i]] = i;
  std::vector<std::vector<size_t>> adjacent(names.size());
  // Counts are ignored here, so a count-0 declared edge can still close a cycle.
  for (const auto& [source, targets] : graph.edges)
    for (const auto& [target, count] : targets) adjacent[number[source]].push_back(number[target]);

  std::vector<std::vector<std::string>> out;
  for (auto& component : Tarjan(adjacent).run()) {
    std::sort(component.begin(), component.end());
    std::vector<std::string> members;
    for (size_t v : component) members.push_back(names[v]);
    out.push_back(std::move(members));
  }
  // Cycles are sorted lexicographically by their sorted member lists.
  std::sort(out.begin(), out.end());
  return out;
}

// A level-by-level search; `seen` starts with `start`, so start nodes are never returned. A depth
// of 0 or less gives nothing. Example: with c←b←a and start {c}, depth 1 gives {b} and depth 2
// gives {a, b}.
std::set<std::string> reachers(const std::map<std::string, std::set<std::string>>& reversed,
                               const std::set<std::string>& start, int depth,
                               bool (*stops)(std::string_view node)) {
  std::set<std::string> seen = start, found;
  std::vector<std::string> frontier(start.begin(), start.end());
  for (int level = 0; level < depth && !frontier.empty(); ++level) {
    std::vector<std::string> next;
    for (const auto& node : frontier) {
      auto it = reversed.find(node);
      // A node where `stops` holds was already added to found when it was reached; only its own
      // sources are skipped.
      if (it == reversed.end() || (stops && !start.count(node) && stops(node))) continue;
      for (const auto& source : it->second)
        if (seen.insert(source).second) {
          found.insert(source);
          next.push_back(source);
        }
    }
    frontier = std::move(next);
  }
  return found;
}

}  // namespace talmeq_ostrel::graph
