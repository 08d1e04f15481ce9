#include "plovet/core/shellaid.hpp"

#include <utility>

namespace plovet::core::shellaid {

// ---------------------------------------------------------------------------------------------
// Primary-language detection
// ---------------------------------------------------------------------------------------------

namespace {

// The lower case of an extension as far as the table lookup can tell: ASCII letters, plus the
// Kelvin sign (U+212A), the one other character whose lower case is an ASCII letter ("k"). Other
// characters cannot lower-case into a key and stay as they are, so bytes that are not valid UTF-8
// never make the lookup fail.
std::string lower_for_lookup(const std::string& text) {
  static const std::string kelvin_sign = "\xE2\x84\xAA";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, kelvin_sign.size(), kelvin_sign) == 0) {
      out += 'k';
      i += kelvin_sign.size() - 1;
    } else if (text[i] >= 'A' && text[i] <= 'Z') {
      out += static_cast<char>(text[i] - 'A' + 'a');
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

const std::unordered_map<std::string, std::string>& _EXT_TO_LANG() {
  static const std::unordered_map<std::string, std::string> table = {
      {".py", "python"},     {".pyx", "python"},   {".pyi", "python"},
      {".ts", "typescript"}, {".tsx", "typescript"},
      {".js", "javascript"}, {".jsx", "javascript"}, {".mjs", "javascript"}, {".cjs", "javascript"},
      {".go", "go"},
      {".rs", "rust"},
      {".java", "java"},
      {".kt", "kotlin"},     {".kts", "kotlin"},
      {".scala", "scala"},
      {".c", "c"},           {".h", "c"},
      {".cpp", "cpp"},       {".cc", "cpp"},       {".cxx", "cpp"},      {".hpp", "cpp"},
      {".cs", "csharp"},
      {".rb", "ruby"},
      {".php", "php"},
      {".swift", "swift"},
      {".dart", "dart"},
      {".ex", "elixir"},     {".exs", "elixir"},
      {".erl", "erlang"},
      {".hs", "haskell"},
      {".ml", "ocaml"},
      {".fs", "fsharp"},     {".fsx", "fsharp"},
      {".clj", "clojure"},   {".cljs", "clojure"},
      {".lua", "lua"},
      {".r", "r"},
      {".jl", "julia"},
      {".nim", "nim"},
      {".zig", "zig"},
      {".v", "vlang"},
      {".cr", "crystal"},
      {".sh", "shell"},      {".bash", "shell"},   {".zsh", "shell"},
  };
  return table;
}

std::string detect_primary_language(const std::vector<std::string>& source_extensions) {
  // Counts in the order each language was first met, so the first one wins a tie.
  std::vector<std::pair<std::string, int>> counts;
  for (const auto& extension : source_extensions) {
    auto hit = _EXT_TO_LANG().find(lower_for_lookup(extension));
    if (hit == _EXT_TO_LANG().end()) continue;
    auto counted = counts.begin();
    while (counted != counts.end() && counted->first != hit->second) ++counted;
    if (counted == counts.end())
      counts.emplace_back(hit->second, 1);
    else
      ++counted->second;
  }
  const std::pair<std::string, int>* best = nullptr;
  for (const auto& entry : counts)
    if (!best || entry.second > best->second) best = &entry;
  return best ? best->first : "unknown";
}

}  // namespace plovet::core::shellaid
