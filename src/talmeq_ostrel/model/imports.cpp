#include "talmeq_ostrel/model/imports.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/lang/rust/rust_crates.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/codelines.hpp"
#include "talmeq_ostrel/text/paths.hpp"
#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::imports {

namespace {

// A statement's text without the blanks in front and the blanks, "\r" and ";" behind.
std::string_view trim(std::string_view s) {
  return strings::trim_back(strings::trim_front(s), " \t\r;");
}

bool starts_word(std::string_view line, std::string_view word) {
  return line.starts_with(word) &&
         (line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t');
}

// The text between the first quote (' " or `) at or after `from` and its closing quote.
std::optional<std::string> quoted(std::string_view line, size_t from = 0) {
  size_t open = line.find_first_of("'\"`", from);
  if (open == std::string_view::npos) return std::nullopt;
  size_t close = line.find(line[open], open + 1);
  if (close == std::string_view::npos || close == open + 1) return std::nullopt;
  return std::string(line.substr(open + 1, close - open - 1));
}

std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> items;
  for (const auto& piece : plovet::base::split(text, ",")) {
    std::string_view item = trim(piece);
    size_t as = item.find(" as ");
    if (as != std::string_view::npos) item = trim(item.substr(0, as));
    if (!item.empty()) items.emplace_back(item);
  }
  return items;
}

// A Python "from M import (" whose names go on over the following lines.
struct PythonState {
  std::optional<std::string> from_module;  // M while its name list goes on
  bool in_parens = false;                  // the list is in parentheses (else after a backslash)
};

// The code of a line without its comment.
std::string_view without_comment(std::string_view line) {
  return trim(line.substr(0, line.find('#')));
}

// The names of an import list ("a, b as c" -> a, b) as modules `module`.name ("from . import
// x" -> ".x"); "*" stands for the module itself.
void python_names(std::string_view list, const std::string& module, int n,
                  std::vector<Import>& out) {
  std::string cleaned;
  for (char c : list)
    if (c != '(' && c != ')' && c != '\\') cleaned += c;
  std::string sep = module.find_first_not_of('.') == std::string::npos ? "" : ".";
  for (auto& name : split_list(cleaned))
    out.push_back({name == "*" ? module : module + sep + name, n});
}

void python_line(std::string_view line, int n, PythonState& state, std::vector<Import>& out) {
  line = without_comment(line);
  if (state.from_module) {
    std::string module = *state.from_module;
    python_names(line, module, n, out);
    bool ends = state.in_parens ? line.find(')') != std::string_view::npos : !line.ends_with("\\");
    if (ends) state.from_module.reset();
    return;
  }
  if (starts_word(line, "import")) {
    for (auto& m : split_list(line.substr(6))) out.push_back({m, n});
  } else if (starts_word(line, "from")) {
    std::string_view rest = trim(line.substr(4));
    size_t space = rest.find(' ');
    if (space == std::string_view::npos) return;
    std::string module(rest.substr(0, space));
    std::string_view names = trim(rest.substr(space));
    if (!starts_word(names, "import")) return;
    // "from a.b import c" names module a.b.c or a member of a.b: the resolver decides which.
    names = trim(names.substr(6));
    python_names(names, module, n, out);
    state.in_parens = names.starts_with("(") && names.find(')') == std::string_view::npos;
    if (state.in_parens || names.ends_with("\\")) state.from_module = module;
  }
}

void script_line(std::string_view line, int n, std::vector<Import>& out) {
  bool statement = starts_word(line, "import") || starts_word(line, "export") ||
                   line.starts_with("}") || line.starts_with("import{") ||
                   line.starts_with("import\"") || line.starts_with("import'");
  if (statement) {
    size_t from = line.rfind(" from ");
    if (from == std::string_view::npos) from = line.rfind("}from");
    if (from != std::string_view::npos) {
      if (auto m = quoted(line, from)) return out.push_back({*m, n});
    } else if (line.starts_with("import")) {
      std::string_view rest = trim(line.substr(6));
      if (!rest.empty() && (rest.front() == '\'' || rest.front() == '"'))
        if (auto m = quoted(rest)) return out.push_back({*m, n});
    }
  }
  for (std::string_view call : {"require(", "import("}) {
    size_t at = line.find(call);
    if (at == std::string_view::npos) continue;
    if (at > 0 && (std::isalnum(static_cast<unsigned char>(line[at - 1])) || line[at - 1] == '_' ||
                   line[at - 1] == '.'))
      continue;
    std::string_view args = trim(line.substr(at + call.size()));
    if (!args.empty() && (args.front() == '\'' || args.front() == '"'))
      if (auto m = quoted(args)) return out.push_back({*m, n});
  }
}

void jvm_line(std::string_view line, int n, std::vector<Import>& out) {
  if (!starts_word(line, "import")) return;
  std::string_view rest = trim(line.substr(6));
  if (starts_word(rest, "static")) rest = trim(rest.substr(6));
  size_t cut = rest.find_first_of(" ;{");
  std::string module(rest.substr(0, cut));
  if (!module.empty()) out.push_back({module, n});
}

void csharp_line(std::string_view line, int n, std::vector<Import>& out) {
  if (starts_word(line, "global")) line = trim(line.substr(6));
  if (!starts_word(line, "using")) return;
  std::string_view rest = trim(line.substr(5));
  if (starts_word(rest, "static")) rest = trim(rest.substr(6));
  size_t eq = rest.find('=');
  if (eq != std::string_view::npos) rest = trim(rest.substr(eq + 1));
  if (rest.empty() || rest.front() == '(' || starts_word(rest, "var") ||
      rest.find(' ') != std::string_view::npos)
    return;
  out.push_back({std::string(rest), n});
}

void c_line(std::string_view line, int n, std::vector<Import>& out) {
  if (!line.starts_with("#")) return;
  std::string_view rest = trim(line.substr(1));
  if (!starts_word(rest, "include") && !rest.starts_with("include<") &&
      !rest.starts_with("include\""))
    return;
  rest = trim(rest.substr(7));
  if (rest.empty()) return;
  char close = rest.front() == '<' ? '>' : rest.front() == '"' ? '"' : 0;
  if (!close) return;
  size_t end = rest.find(close, 1);
  if (end != std::string_view::npos && end > 1)
    out.push_back({std::string(rest.substr(1, end - 1)), n});
}

void ruby_line(std::string_view line, int n, std::vector<Import>& out) {
  bool relative = starts_word(line, "require_relative");
  if (!relative && !starts_word(line, "require") && !starts_word(line, "load")) return;
  if (auto m = quoted(line)) {
    if (relative && !m->starts_with(".")) *m = "./" + *m;
    out.push_back({*m, n});
  }
}

void php_line(std::string_view line, int n, std::vector<Import>& out) {
  if (starts_word(line, "use")) {
    std::string_view rest = trim(line.substr(3));
    if (starts_word(rest, "function") || starts_word(rest, "const"))
      rest = trim(rest.substr(rest.find(' ')));
    for (auto& m : split_list(rest))
      if (m.find('{') == std::string::npos) out.push_back({m[0] == '\\' ? m.substr(1) : m, n});
    return;
  }
  for (std::string_view word : {"require_once", "include_once", "require", "include"}) {
    if (line.starts_with(word)) {
      if (auto m = quoted(line)) out.push_back({*m, n});
      return;
    }
  }
}

// Rust: `use` trees (over several lines until their braces close), each path its own import, a
// single name written "::name" (a crate), and `mod name;` declarations as the name. `pending`
// carries an unfinished use tree across lines.
void rust_line(std::string_view line, int n, std::string& pending, std::vector<Import>& out) {
  if (pending.empty()) {
    if (starts_word(line, "pub")) line = trim(line.substr(3));
    if (line.starts_with("pub(")) line = trim(line.substr(line.find(')') + 1));
    if (starts_word(line, "mod")) {
      std::string_view rest = trim(line.substr(3));
      if (rest.find('{') == std::string_view::npos && !rest.empty())
        out.push_back({std::string(rest), n});
      return;
    }
    if (!starts_word(line, "use")) return;
    line = line.substr(3);
  }
  // The statement ends where its braces balance (the line comes without its ";").
  pending += " ";
  pending += line.substr(0, line.find(';'));
  if (std::count(pending.begin(), pending.end(), '{') >
      std::count(pending.begin(), pending.end(), '}'))
    return;
  for (auto& path : rust_crates::expand_use(pending))
    out.push_back({path.find("::") == std::string::npos ? "::" + path : path, n});
  pending.clear();
}

// Go: single imports and import blocks; `in_block` carries the state across lines.
void go_line(std::string_view line, int n, bool& in_block, std::vector<Import>& out) {
  if (in_block) {
    if (line.starts_with(")")) {
      in_block = false;
      return;
    }
    if (auto m = quoted(line)) out.push_back({*m, n});
    return;
  }
  if (!starts_word(line, "import") && !line.starts_with("import(")) return;
  std::string_view rest = trim(line.substr(6));
  if (rest.starts_with("(")) {
    in_block = rest.find(')') == std::string_view::npos;
    rest.remove_prefix(1);
    size_t pos = 0;
    while (auto m = quoted(rest, pos)) {
      out.push_back({*m, n});
      pos = rest.find(*m, pos) + m->size() + 1;
    }
    return;
  }
  if (auto m = quoted(rest)) out.push_back({*m, n});
}

}  // namespace

std::vector<Import> parse(std::string_view language, std::string_view text) {
  std::vector<Import> out;
  enum class Family { none, python, script, jvm, csharp, go, rust, c, ruby, php, swift };
  Family family = Family::none;
  if (language == "python")
    family = Family::python;
  else if (language == "javascript" || language == "typescript" || language == "vue" ||
           language == "svelte")
    family = Family::script;
  else if (language == "java" || language == "kotlin" || language == "scala" ||
           language == "groovy")
    family = Family::jvm;
  else if (language == "csharp")
    family = Family::csharp;
  else if (language == "go")
    family = Family::go;
  else if (language == "rust")
    family = Family::rust;
  else if (language == "c" || language == "cpp")
    family = Family::c;
  else if (language == "ruby")
    family = Family::ruby;
  else if (language == "php")
    family = Family::php;
  else if (language == "swift")
    family = Family::swift;
  if (family == Family::none) return out;

  bool go_block = false;
  std::string rust_use;
  PythonState python_state;
  // Python statements in docstrings and other strings over several lines are none.
  std::vector<bool> code;
  if (family == Family::python)
    code = codelines::code_lines(languages::find(language)->syntax, filetext::lines_of(text));
  int n = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(start, end - start));
    start = end + 1;
    ++n;
    if (line.empty() || (n <= static_cast<int>(code.size()) && !code[n - 1])) continue;
    switch (family) {
      case Family::python: python_line(line, n, python_state, out); break;
      case Family::script: script_line(line, n, out); break;
      case Family::jvm: jvm_line(line, n, out); break;
      case Family::csharp: csharp_line(line, n, out); break;
      case Family::go: go_line(line, n, go_block, out); break;
      case Family::rust: rust_line(line, n, rust_use, out); break;
      case Family::c: c_line(line, n, out); break;
      case Family::ruby: ruby_line(line, n, out); break;
      case Family::php: php_line(line, n, out); break;
      case Family::swift:
        if (starts_word(line, "import")) jvm_line(line, n, out);
        break;
      case Family::none: break;
    }
  }
  return out;
}

namespace {}  // namespace

Resolver::Resolver(const std::vector<std::string>& paths,
                   std::unordered_map<std::string, std::string> go_modules,
                   std::unordered_map<std::string, std::string> namespaces,
                   tsconfig::Aliases aliases)
    : go_modules_(std::move(go_modules)),
      namespaces_(std::move(namespaces)),
      python_modules_(paths),
      aliases_(std::move(aliases)) {
  for (const auto& p : paths) {
    paths_.insert(p);
    by_name_[std::string(paths::file_name(p))].push_back(p);
    by_dir_[paths::dir_of(p)].push_back(p);
  }
  for (auto& [name, list] : by_name_) std::sort(list.begin(), list.end());
  for (auto& [dir, list] : by_dir_) std::sort(list.begin(), list.end());
}

std::optional<std::string> Resolver::first_of(const std::vector<std::string>& candidates) const {
  for (const auto& c : candidates) {
    auto normal = paths::normalize_relative(c);
    if (normal && has(*normal)) return normal;
  }
  return std::nullopt;
}

// The first indexed file (by path) whose path is `suffix` or ends with "/" + `suffix`.
std::optional<std::string> Resolver::by_suffix(const std::string& suffix) const {
  auto it = by_name_.find(std::string(paths::file_name(suffix)));
  if (it == by_name_.end()) return std::nullopt;
  for (const auto& p : it->second)
    if (p == suffix || p.ends_with("/" + suffix)) return p;
  return std::nullopt;
}

std::optional<std::string> Resolver::first_in_dir(const std::string& dir,
                                                  std::string_view ext) const {
  auto it = by_dir_.find(dir);
  if (it == by_dir_.end()) return std::nullopt;
  for (const auto& p : it->second)
    if (p.ends_with(ext) && !p.ends_with("_test" + std::string(ext))) return p;
  return std::nullopt;
}

// "a.b.c" is module a/b/c when it exists, else a name of module a.b (and so on up); relative
// forms start from the importing file's package, and a name no module has is one of the
// package's __init__.py.
std::optional<std::string> Resolver::python(std::string_view from, std::string_view module) const {
  size_t dots = module.find_first_not_of('.');
  if (dots == std::string_view::npos) dots = module.size();
  std::string rest = paths::replace_all(std::string(module.substr(dots)), ".", "/");
  auto candidates_in = [&](const std::string& base, const std::string& rel) {
    if (rel.empty()) return std::vector<std::string>{paths::join(base, "__init__.py")};
    return std::vector<std::string>{paths::join(base, rel + ".py"),
                                    paths::join(base, rel + "/__init__.py"),
                                    paths::join(base, rel + ".pyi")};
  };
  if (dots > 0) {
    std::string base = paths::dir_of(from);
    for (size_t i = 1; i < dots; ++i) base = base.empty() ? ".." : paths::dir_of(base);
    for (std::string rel = rest;; rel = paths::dir_of(rel)) {
      if (auto found = first_of(candidates_in(base, rel))) return found;
      if (rel.empty()) return std::nullopt;
    }
  }
  std::vector<std::string> bases{"", "src", "lib"};
  for (std::string d = paths::dir_of(from); !d.empty(); d = paths::dir_of(d)) bases.push_back(d);
  for (std::string rel = rest; !rel.empty(); rel = paths::dir_of(rel)) {
    for (const auto& base : bases)
      if (auto found = first_of(candidates_in(base, rel))) return found;
    const auto& files = python_modules_.files_of(paths::replace_all(rel, "/", "."));
    if (!files.empty()) return files.front();
  }
  return std::nullopt;
}

// A relative module from the importing file's folder; a bare one through the path aliases.
std::optional<std::string> Resolver::script(std::string_view from, std::string_view module) const {
  if (module.starts_with(".")) return script_file(paths::join(paths::dir_of(from), module));
  for (const auto& base : aliases_.candidates(from, module))
    if (auto found = script_file(base)) return found;
  return std::nullopt;
}

// The file `base` names: itself, with a script extension, or the index file of the folder.
std::optional<std::string> Resolver::script_file(const std::string& base) const {
  std::vector<std::string> candidates{base};
  for (const char* ext : {".ts", ".tsx", ".d.ts", ".js", ".jsx", ".mjs", ".cjs", ".vue", ".svelte"})
    candidates.push_back(base + ext);
  for (const char* index : {"/index.ts", "/index.tsx", "/index.js", "/index.jsx", "/index.mjs"})
    candidates.push_back(base + index);
  // A ".js" specifier that names a TypeScript source.
  if (base.ends_with(".js")) candidates.push_back(base.substr(0, base.size() - 3) + ".ts");
  return first_of(candidates);
}

std::optional<std::string> Resolver::jvm(std::string_view module) const {
  std::string rel = paths::replace_all(std::string(module), ".", "/");
  if (rel.ends_with("/*")) return std::nullopt;
  for (; !rel.empty(); rel = paths::dir_of(rel))  // a static import names a member of the class
    for (const char* ext : {".java", ".kt", ".scala", ".groovy"})
      if (auto found = by_suffix(rel + ext)) return found;
  return std::nullopt;
}

std::optional<std::string> Resolver::go(std::string_view module) const {
  for (const auto& [dir, path] : go_modules_) {
    if (module != path && !module.starts_with(path + "/")) continue;
    std::string rest(module.substr(path.size()));
    if (!rest.empty()) rest.erase(0, 1);
    if (auto found = first_in_dir(paths::join(dir, rest), ".go")) return found;
  }
  return std::nullopt;
}

std::optional<std::string> Resolver::rust(std::string_view from, std::string_view module) const {
  return rust_crates::resolve(rust_crates_, from, module,
                              [this](const std::string& path) { return has(path); });
}

std::optional<std::string> Resolver::c_family(std::string_view from,
                                              std::string_view module) const {
  if (auto found = first_of({paths::join(paths::dir_of(from), module), std::string(module)}))
    return found;
  if (module.starts_with("..")) return std::nullopt;
  return by_suffix(std::string(module));
}

std::optional<std::string> Resolver::resolve(std::string_view language, std::string_view from,
                                             std::string_view module) const {
  if (module.empty()) return std::nullopt;
  if (language == "python") return python(from, module);
  if (language == "javascript" || language == "typescript" || language == "vue" ||
      language == "svelte")
    return script(from, module);
  if (language == "java" || language == "kotlin" || language == "scala" || language == "groovy")
    return jvm(module);
  if (language == "csharp") {
    auto it = namespaces_.find(std::string(module));
    if (it == namespaces_.end()) return std::nullopt;
    return it->second;
  }
  if (language == "go") return go(module);
  if (language == "rust") return rust(from, module);
  if (language == "c" || language == "cpp") return c_family(from, module);
  if (language == "ruby") {
    std::string rel(module);
    if (!rel.ends_with(".rb")) rel += ".rb";
    if (module.starts_with(".")) return first_of({paths::join(paths::dir_of(from), rel)});
    if (auto found = first_of({paths::join("lib", rel), rel})) return found;
    return by_suffix(rel);
  }
  if (language == "php") {
    std::string rel = paths::replace_all(std::string(module), "\\", "/");
    if (rel.ends_with(".php")) return first_of({paths::join(paths::dir_of(from), rel), rel});
    return by_suffix(rel + ".php");
  }
  return std::nullopt;
}

bool Resolver::is_local(std::string_view language, std::string_view from,
                        std::string_view module) const {
  bool script = language == "javascript" || language == "typescript" || language == "vue" ||
                language == "svelte";
  return script && aliases_.maps(from, module);
}

bool Resolver::is_external(std::string_view language, std::string_view module) {
  if (module.starts_with(".") || module.starts_with("/")) return false;
  if (language == "rust")
    return !module.starts_with("crate::") && !module.starts_with("self::") &&
           !module.starts_with("super::") && module.find("::") != std::string_view::npos;
  if (language == "php") return !module.ends_with(".php");
  return true;
}

}  // namespace talmeq_ostrel::imports
