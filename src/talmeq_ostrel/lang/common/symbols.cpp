// Helpers of qualified names shared by the languages (symbols.hpp).

#include "talmeq_ostrel/lang/common/symbols.hpp"

#include <algorithm>

namespace talmeq_ostrel::lang {

// Empty parts are skipped, so no separator is doubled: {"a", "", "b"} gives "a.b".
std::string join_names(std::initializer_list<std::string_view> parts, std::string_view separator) {
  std::string out;
  for (auto part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

std::string dotted_path(std::string_view path) {
  std::string out(path);
  size_t slash = out.rfind('/');
  size_t dot = out.rfind('.');
  // The extension goes only when the last "." falls after the last "/" and not directly after it,
  // so "src/.env" and "a.b/c" keep their dots.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) out.erase(dot);
  std::replace(out.begin(), out.end(), '/', '.');
  return out;
}

std::string path_qualified_name(const ctags::Symbol& s, std::string_view scope,
                                std::string_view path) {
  return join_names({dotted_path(path), scope, s.name}, ".");
}

std::string dealiased(std::string_view written, const Aliases& aliases,
                      std::string_view separator) {
  // The head ends at the first separator or "<": with alias B -> a.b.Base, "B<T>" becomes
  // "a.b.Base<T>".
  size_t end = std::min(written.find(separator), written.find('<'));
  std::string_view head = written.substr(0, end);
  // The first alias that matches the head wins.
  for (const auto& [alias, name] : aliases)
    if (head == alias) return name + std::string(written.substr(head.size()));
  return std::string(written);
}

void dealias_parents(std::vector<ctags::Symbol>& symbols, const Aliases& aliases,
                     std::string_view separator) {
  if (aliases.empty()) return;
  for (auto& s : symbols)
    for (auto& parent : s.inherits) parent = dealiased(parent, aliases, separator);
}

}  // namespace talmeq_ostrel::lang
