// What C# source says that ctags 5.9 misses: file-scoped namespaces, top-level statements,
// generic constraints after the parents.

#include "talmeq_ostrel/lang/csharp/csharp_source.hpp"

#include <algorithm>
#include <cctype>

#include "talmeq_ostrel/sys/filetext.hpp"

namespace talmeq_ostrel::csharp_source {

namespace {

// Dots count as name characters so that a dotted namespace such as "Catalog.Domain" is read as one
// name.
bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

// Words a call of a top-level statement may start with that ctags takes for a method name.
constexpr std::string_view kKeywords[] = {"typeof", "nameof", "sizeof", "default", "await",
                                          "if",     "while",  "for",    "foreach", "switch",
                                          "using",  "return", "new",    "lock",    "catch"};

}  // namespace

// `n` counts every line, blank ones included, so the namespace line it reports is 1-based. Only
// the first line that starts with "namespace " decides the result: a block form there returns
// nullopt without reading further.
std::optional<Namespace> file_scoped_namespace(std::string_view text) {
  int n = 0;
  for (std::string_view line : filetext::lines_of(text)) {
    ++n;
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) continue;
    line.remove_prefix(start);
    if (!line.starts_with("namespace ")) continue;
    line.remove_prefix(10);
    size_t end = 0;
    while (end < line.size() && (is_name_char(line[end]) || line[end] == ' ')) ++end;
    std::string name;
    for (char c : line.substr(0, end))
      if (c != ' ') name += c;
    std::string_view after = line.substr(end);
    // "namespace Shop.Api;" stops at ';' and is file-scoped. "namespace Shop.Api" with its brace
    // on the next line leaves nothing after the name, so it gives nullopt.
    if (!name.empty() && after.starts_with(";")) return Namespace{n, name};
    return std::nullopt;  // a block namespace: ctags reports it
  }
  return std::nullopt;
}

void qualify(std::vector<ctags::Symbol>& symbols, const Namespace& ns) {
  for (auto& s : symbols)
    if (!s.fqn.starts_with(ns.name + ".")) s.fqn = ns.name + "." + s.fqn;
  ctags::Symbol own;
  own.name = own.fqn = ns.name;
  own.kind = "namespace";
  own.line = ns.line;
  // upper_bound on the line keeps a line-ordered list ordered, and places the namespace after any
  // symbol on its own line.
  symbols.insert(std::upper_bound(symbols.begin(), symbols.end(), own,
                                  [](const ctags::Symbol& a, const ctags::Symbol& b) {
                                    return a.line < b.line;
                                  }),
                 std::move(own));
}

bool is_top_level_statement(std::string_view name, std::string_view kind) {
  if (kind != "method") return false;
  // A dotted method name such as "builder.Services.AddScoped" is a member access, never a
  // declaration.
  if (name.find('.') != std::string_view::npos) return true;
  return std::find(std::begin(kKeywords), std::end(kKeywords), name) != std::end(kKeywords);
}

std::vector<std::string> without_constraints(std::vector<std::string> parents) {
  for (size_t i = 0; i < parents.size(); ++i) {
    const std::string& p = parents[i];
    // "where" followed by a type parameter and ":" starts the constraints.
    for (size_t at = p.find("where"); at != std::string::npos; at = p.find("where", at + 1)) {
      size_t end = at + 5;
      while (end < p.size() &&
             (std::isalnum(static_cast<unsigned char>(p[end])) || p[end] == '_' || p[end] == ' '))
        ++end;
      // This skips a "where" that has no name after it or is not followed by ':', such as the end
      // of "Somewhere".
      if (end == at + 5 || end >= p.size() || p[end] != ':') continue;
      std::string kept = p.substr(0, at);
      while (!kept.empty() && kept.back() == ' ') kept.pop_back();
      // The constraint's parent and every later entry are dropped as part of the constraints, and
      // the text before "where" is kept unless it is empty.
      parents.resize(i);
      if (!kept.empty()) parents.push_back(kept);
      return parents;
    }
  }
  return parents;
}

}  // namespace talmeq_ostrel::csharp_source
