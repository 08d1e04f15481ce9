#include "talmeq_ostrel/lang/languages.hpp"

#include <array>
#include <utility>

#include "plovet/base/unicode.hpp"

namespace talmeq_ostrel::languages {

namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// Programming languages first, in the vocabulary of the census table, then the data and
// documentation languages the census knows as such. Anything else has no language.
constexpr std::array kExtensions{
    Entry{".py", "python"},
    Entry{".pyx", "python"},
    Entry{".pyi", "python"},
    Entry{".ts", "typescript"},
    Entry{".tsx", "typescript"},
    Entry{".mts", "typescript"},
    Entry{".cts", "typescript"},
    Entry{".js", "javascript"},
    Entry{".jsx", "javascript"},
    Entry{".mjs", "javascript"},
    Entry{".cjs", "javascript"},
    Entry{".go", "go"},
    Entry{".rs", "rust"},
    Entry{".java", "java"},
    Entry{".kt", "kotlin"},
    Entry{".kts", "kotlin"},
    Entry{".scala", "scala"},
    Entry{".cs", "csharp"},
    Entry{".cpp", "cpp"},
    Entry{".cc", "cpp"},
    Entry{".cxx", "cpp"},
    Entry{".hpp", "cpp"},
    Entry{".hh", "cpp"},
    Entry{".hxx", "cpp"},
    Entry{".h", "c"},
    Entry{".c", "c"},
    Entry{".rb", "ruby"},
    Entry{".php", "php"},
    Entry{".swift", "swift"},
    Entry{".ex", "elixir"},
    Entry{".exs", "elixir"},
    Entry{".erl", "erlang"},
    Entry{".hrl", "erlang"},
    Entry{".hs", "haskell"},
    Entry{".lua", "lua"},
    Entry{".r", "r"},
    Entry{".sh", "shell"},
    Entry{".bash", "shell"},
    Entry{".zsh", "shell"},
    Entry{".sql", "sql"},
    Entry{".vue", "vue"},
    Entry{".svelte", "svelte"},
    Entry{".pl", "perl"},
    Entry{".pm", "perl"},
    Entry{".groovy", "groovy"},
    Entry{".json", "json"},
    Entry{".yaml", "yaml"},
    Entry{".yml", "yaml"},
    Entry{".md", "markdown"},
    Entry{".markdown", "markdown"},
    Entry{".html", "html"},
    Entry{".htm", "html"},
    Entry{".cshtml", "razor"},
    Entry{".razor", "razor"},
    Entry{".css", "css"},
    Entry{".scss", "css"},
    Entry{".sass", "css"},
    Entry{".less", "css"},
    Entry{".toml", "toml"},
    Entry{".xml", "xml"},
    Entry{".ini", "ini"},
    Entry{".cfg", "ini"},
    Entry{".properties", "properties"},
    Entry{".mk", "makefile"},
    Entry{".gradle", "groovy"},
};

constexpr std::array kFileNames{
    Entry{"Dockerfile", "dockerfile"},
    Entry{"Containerfile", "dockerfile"},
    Entry{"Makefile", "makefile"},
    Entry{"makefile", "makefile"},
    Entry{"GNUmakefile", "makefile"},
    Entry{".gitignore", "gitignore"},
    Entry{".gitattributes", "gitattributes"},
    Entry{"Gemfile", "ruby"},
    Entry{"Rakefile", "ruby"},
    Entry{"Jenkinsfile", "groovy"},
};

constexpr std::array<std::string_view, 25> kProgramming{
    "python", "typescript", "javascript", "go",  "rust",   "java",   "kotlin", "scala",   "csharp",
    "cpp",    "c",          "ruby",       "php", "swift",  "elixir", "erlang", "haskell", "lua",
    "r",      "shell",      "sql",        "vue", "svelte", "perl",   "groovy",
};

constexpr std::array<std::string_view, 5> kDocumentation{".md", ".markdown", ".rst", ".txt",
                                                         ".adoc"};

}  // namespace

std::string_view file_name(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string extension_of(std::string_view path) {
  std::string_view name = file_name(path);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return "";
  return plovet::base::to_lower(name.substr(dot));
}

std::string language_of(std::string_view path) {
  std::string_view name = file_name(path);
  for (const auto& [file, language] : kFileNames)
    if (name == file) return std::string(language);
  if (name.starts_with("Dockerfile.")) return "dockerfile";
  std::string ext = extension_of(path);
  for (const auto& [extension, language] : kExtensions)
    if (ext == extension) return std::string(language);
  return "";
}

bool is_programming(std::string_view language) {
  for (auto known : kProgramming)
    if (language == known) return true;
  return false;
}

std::span<const std::string_view> programming_languages() { return kProgramming; }

bool is_documentation(std::string_view path) {
  std::string ext = extension_of(path);
  for (auto doc : kDocumentation)
    if (ext == doc) return true;
  return false;
}

}  // namespace talmeq_ostrel::languages
