#pragma once
// The import graphs of the index, built from the imports that resolve to indexed files: one of
// files and one of components (an edge between two components for each import from a file of
// the one to a file of the other), and their cycles.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::graph {

// A directed graph over names; each edge counts the imports that make it.
struct Graph {
  std::set<std::string> nodes;                                    // every node with an edge
  std::map<std::string, std::map<std::string, long long>> edges;  // source -> target -> imports
  // The edges a build file declares (source, target), whatever imports make them.
  std::set<std::pair<std::string, std::string>> declared;

  void add(const std::string& source, const std::string& target);
  // An edge a build file declares: counted with no import of its own.
  void declare(const std::string& source, const std::string& target);
  // The nodes with an edge to each node (target -> sources).
  std::map<std::string, std::set<std::string>> reversed() const;
};

// The file graph: importing file -> imported file. A file importing itself adds no edge.
// Throws store::StoreError.
Graph file_graph(const store::Db& db);

// The use graph: the file graph plus, for the languages whose rows say that files use the names
// of their package without an import (Language::same_package), an edge from a file to each file
// of the same package (a declared package or namespace, or the same folder) that declares a type
// (or, where the package is a folder, a top-level function) whose name the file holds. It answers
// tests, related files and impact; dependencies and cycles stay on imports. Throws
// store::StoreError.
Graph use_graph(const store::Db& db);

// The component graph: component of the importing file -> component of the imported file, for
// files of different components, and the dependencies between components that build files
// declare (components::declared_dependencies) where no import makes them too. Throws
// store::StoreError.
Graph component_graph(const store::Db& db);

// One cycle per strongly connected component of two nodes or more: its nodes, sorted. The cycles
// come in the order of their first node, so the answer is the same on every run.
std::vector<std::vector<std::string>> cycles(const Graph& graph);

// The nodes from which `start` can be reached in at most `depth` steps against the edges
// (`reversed` as Graph::reversed gives it), `start` left out, sorted. A node other than those
// of `start` for which `stops` holds (when given) is reached but not gone on from.
std::set<std::string> reachers(const std::map<std::string, std::set<std::string>>& reversed,
                               const std::set<std::string>& start, int depth,
                               bool (*stops)(std::string_view node) = nullptr);

}  // namespace talmeq_ostrel::graph
