// Rust `impl Trait for Type` blocks, read from the source, attached to the symbols ctags gives.

#include "talmeq_ostrel/lang/rust/rust_impls.hpp"

#include "talmeq_ostrel/sys/filetext.hpp"

namespace talmeq_ostrel::rust_impls {

namespace {

// The position just past the angle-bracketed list that opens at `at`, npos when it does not
// close on the line.
size_t skip_angles(std::string_view line, size_t at) {
  int depth = 0;
  for (size_t i = at; i < line.size(); ++i) {
    if (line[i] == '<') ++depth;
    if (line[i] == '>' && line[i - 1] != '-' && --depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

// The trait of an impl header line, "" when the line is no trait impl.
std::string trait_of(std::string_view line) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return "";
  line.remove_prefix(start);
  if (line.starts_with("unsafe ")) line.remove_prefix(7);
  if (!line.starts_with("impl") || line.size() < 5) return "";
  size_t at = 4;
  if (line[at] == '<')
    at = skip_angles(line, at);
  else if (line[at] != ' ')
    return "";
  if (at == std::string_view::npos) return "";
  line.remove_prefix(at);
  // " for " outside angle brackets ends the trait (a bound may say `for<'a>`).
  int depth = 0;
  for (size_t i = 0; i + 5 <= line.size(); ++i) {
    char c = line[i];
    if (c == '<') ++depth;
    if (c == '>' && i > 0 && line[i - 1] != '-') --depth;
    if (depth == 0 && line.substr(i, 5) == " for ") {
      size_t first = line.find_first_not_of(' ');
      std::string_view trait = line.substr(first, i - first);
      if (trait.empty() || trait.front() == '!') return "";
      return without_local_path(trait);
    }
    if (depth == 0 && c == '{') break;
  }
  return "";
}

}  // namespace

std::string without_local_path(std::string_view trait) {
  if (!trait.starts_with("crate::") && !trait.starts_with("self::") &&
      !trait.starts_with("super::"))
    return std::string(trait);
  size_t generics = trait.find('<');
  size_t cut = trait.substr(0, generics).rfind("::");
  return std::string(trait.substr(cut + 2));
}

std::unordered_map<int, std::string> trait_impls(std::string_view text) {
  std::unordered_map<int, std::string> impls;
  int n = 0;
  for (std::string_view line : filetext::lines_of(text)) {
    ++n;
    if (line.find("impl") == std::string_view::npos) continue;
    std::string trait = trait_of(line);
    if (!trait.empty()) impls.emplace(n, std::move(trait));
  }
  return impls;
}

void attach(std::vector<ctags::Symbol>& symbols,
            const std::unordered_map<int, std::string>& impls) {
  for (auto& s : symbols) {
    if (s.kind != "implementation") continue;
    auto it = impls.find(s.line);
    if (it != impls.end() && s.inherits.empty()) s.inherits.push_back(it->second);
  }
}

}  // namespace talmeq_ostrel::rust_impls
