// Runs every tool of talmeq-ostrel once on the generated tree: over a running daemon (through the
// system's own client) and as a whole command-line process (which also checks the index for
// changes first). Prints the time of each and the size of its answer; for a paged answer with
// more items, also the time of its next page over the daemon (which keeps the whole answer
// between the pages of a query).
// Usage: bench_tools_once TALMEQ_OSTREL ROOT

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "plovet/base/process.hpp"
#include "plovet/base/pyjson.hpp"
#include "plovet/core/toolwire.hpp"

namespace wire = plovet::core::toolwire;
using plovet::base::Value;

namespace {

struct Query {
  const char* tool;
  Value arguments;
};

// Arguments that give each tool real work on the tree of bench/generate-tree.
const std::vector<Query>& queries() {
  static const std::vector<Query> all{
      {"index-status", Value::object()},
      {"list-files", {{"pattern", "**/*.py"}, {"limit", 500}}},
      {"search-symbols", {{"query", "Service1%"}, {"limit", 500}}},
      {"get-file-symbols", {{"path", "src/py/pkg00/mod00000.py"}}},
      {"get-file-imports", {{"path", "src/cpp/pkg04/mod00004.cpp"}}},
      {"search-code", {{"query", "helper("}}},
      {"get-hotspots", {{"since", "30d"}}},
      {"get-components", Value::object()},
      {"get-dependencies", Value::object()},
      {"find-circular-dependencies", {{"level", "file"}}},
      {"get-type-hierarchy", {{"fqn", "Shape1_0"}}},
      {"get-tests-for", {{"path", "src/cpp/pkg04/mod00004.cpp"}}},
      {"get-code-for-test", {{"path", "src/cpp/pkg10/mod00010.cpp"}}},
      {"get-related-files", {{"path", "src/cpp/pkg04/mod00004.cpp"}}},
      {"get-callers", {{"fqn", "src.py.pkg00.mod00000.helper"}}},
      {"get-references", {{"fqn", "Base"}}},
      {"analyze-impact", {{"fqn", "src.py.pkg00.mod00000.helper"}}},
      {"get-dead-code", Value::object()},
      {"get-api-endpoints", Value::object()},
  };
  return all;
}

// The command line of a query: "--kebab-name value" per argument.
std::vector<std::string> command(const std::string& binary, const Query& q) {
  std::vector<std::string> argv{binary, "query", q.tool};
  for (auto it = q.arguments.begin(); it != q.arguments.end(); ++it) {
    std::string flag = "--" + it.key();
    for (char& c : flag)
      if (c == '_') c = '-';
    argv.push_back(flag);
    argv.push_back(it->is_string() ? it->get<std::string>() : it->dump());
  }
  return argv;
}

// The first list the answer holds (a paged answer's items); empty when there is none.
const Value& first_list(const Value& answer) {
  static const Value none = Value::array();
  for (auto it = answer.begin(); it != answer.end(); ++it)
    if (it->is_array()) return *it;
  return none;
}

// What the answer holds: its total_count, or the length of its first list.
std::string size_of(const Value& answer) {
  if (answer.contains("total_count"))
    return std::to_string(answer["total_count"].get<long long>()) + " in all";
  for (auto it = answer.begin(); it != answer.end(); ++it)
    if (it->is_array()) return std::to_string(it->size()) + " " + it.key();
  return "-";
}

double millis_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TALMEQ_OSTREL ROOT\n", argv[0]);
    return 2;
  }
  std::string binary = argv[1];
  std::filesystem::path root = argv[2];
  wire::Toolwire client(root);
  client.call_tool("index_status");  // the daemon is up and its index ready
  std::printf("%-28s %12s %12s %12s   %s\n", "tool", "daemon ms", "next page ms", "command ms",
              "answer");
  double slowest = 0;
  for (const auto& q : queries()) {
    std::string snake = q.tool;
    for (char& c : snake)
      if (c == '-') c = '_';
    auto start = std::chrono::steady_clock::now();
    Value answer = client.call_tool(snake, q.arguments);
    double daemon_ms = millis_since(start);
    char next_ms[32] = "-";
    if (answer.value("has_more", false)) {
      Value next = q.arguments;
      next["offset"] = first_list(answer).size();
      start = std::chrono::steady_clock::now();
      client.call_tool(snake, next);
      std::snprintf(next_ms, sizeof next_ms, "%.1f", millis_since(start));
    }
    start = std::chrono::steady_clock::now();
    auto run = plovet::base::process::run(command(binary, q), {.cwd = root});
    double cli_ms = millis_since(start);
    if (!run.ok()) {
      std::fprintf(stderr, "%s failed: %s\n", q.tool, run.err.c_str());
      return 1;
    }
    std::printf("%-28s %12.1f %12s %12.1f   %s\n", q.tool, daemon_ms, next_ms, cli_ms,
                size_of(answer).c_str());
    slowest = std::max({slowest, daemon_ms, cli_ms});
  }
  std::printf("slowest: %.1f ms\n", slowest);
  return 0;
}
