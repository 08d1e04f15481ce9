// Python imports: the line reader, the resolution by file paths and import paths, and the pass
// that requalifies Python symbols.

#include "talmeq_ostrel/lang/python/imports.hpp"

#include <optional>
#include <string>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/lang/python/pymodules.hpp"
#include "talmeq_ostrel/lang/python/syntax.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/codelines.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::python {

namespace {

// A "from M import (" whose names go on over the following lines.
struct State {
  std::optional<std::string> from_module;  // M while its name list goes on
  bool in_parens = false;                  // the list is in parentheses (else after a backslash)
  Aliases* aliases = nullptr;              // where the aliases the lines give go, when asked
};

// The code of a line without its comment.
std::string_view without_comment(std::string_view line) {
  return trim_statement(line.substr(0, line.find('#')));
}

// The names of an import list ("a, b as c" -> a, b) as modules `module`.name ("from . import
// x" -> ".x"); "*" stands for the module itself. An alias stands for the name it is given to.
void add_names(std::string_view list, const std::string& module, int n, State& state,
               std::vector<Import>& out) {
  std::string cleaned;
  for (char c : list)
    if (c != '(' && c != ')' && c != '\\') cleaned += c;
  std::string sep = module.find_first_not_of('.') == std::string::npos ? "" : ".";
  for (auto& item : split_aliased_list(cleaned)) {
    out.push_back({item.name == "*" ? module : module + sep + item.name, n});
    if (state.aliases && !item.alias.empty()) state.aliases->emplace_back(item.alias, item.name);
  }
}

void read_line(std::string_view line, int n, State& state, std::vector<Import>& out) {
  line = without_comment(line);
  if (state.from_module) {
    std::string module = *state.from_module;
    add_names(line, module, n, state, out);
    bool ends = state.in_parens ? line.find(')') != std::string_view::npos : !line.ends_with("\\");
    if (ends) state.from_module.reset();
    return;
  }
  if (starts_word(line, "import")) {
    for (auto& item : split_aliased_list(line.substr(6))) {
      out.push_back({item.name, n});
      if (state.aliases && !item.alias.empty()) state.aliases->emplace_back(item.alias, item.name);
    }
  } else if (starts_word(line, "from")) {
    std::string_view rest = trim_statement(line.substr(4));
    size_t space = rest.find(' ');
    if (space == std::string_view::npos) return;
    std::string module(rest.substr(0, space));
    std::string_view names = trim_statement(rest.substr(space));
    if (!starts_word(names, "import")) return;
    // "from a.b import c" names module a.b.c or a member of a.b: the resolver decides which.
    names = trim_statement(names.substr(6));
    add_names(names, module, n, state, out);
    state.in_parens = names.starts_with("(") && names.find(')') == std::string_view::npos;
    if (state.in_parens || names.ends_with("\\")) state.from_module = module;
  }
}

class PythonResolution : public Resolution {
 public:
  explicit PythonResolution(const Tree& tree) : files_(tree.files), modules_(tree.paths) {}

  std::optional<std::string> resolve(std::string_view from, std::string_view module) const override;

  // The import paths of Python files follow the file set alone, but the symbols of the files
  // re-read come from ctags named by folder path: every refresh requalifies.
  void before_resolving(store::Db& db) const override {
    pymodules::requalify_symbols(db, modules_);
  }

 private:
  const Files& files_;
  pymodules::Modules modules_;
};

std::vector<std::string> candidates_in(const std::string& base, const std::string& rel) {
  if (rel.empty()) return {paths::join(base, "__init__.py")};
  return {paths::join(base, rel + ".py"), paths::join(base, rel + "/__init__.py"),
          paths::join(base, rel + ".pyi")};
}

// "a.b.c" is module a/b/c when it exists, else a name of module a.b (and so on up); relative
// forms start from the importing file's package, and a name no module has is one of the
// package's __init__.py. An absolute form starts only from an import root: the root, src/ and
// lib/, the folders above the importing file's package (where a script or manage.py puts itself
// on the path), and the import paths of the indexed files. Never from a folder of a package: in
// pkg/sub/a.py, "import json" is the standard library's, not pkg/json.py.
std::optional<std::string> PythonResolution::resolve(std::string_view from,
                                                     std::string_view module) const {
  size_t dots = module.find_first_not_of('.');
  if (dots == std::string_view::npos) dots = module.size();
  std::string rest = paths::replace_all(std::string(module.substr(dots)), ".", "/");
  if (dots > 0) {
    std::string base = paths::dir_of(from);
    for (size_t i = 1; i < dots; ++i) base = base.empty() ? ".." : paths::dir_of(base);
    for (std::string rel = rest;; rel = paths::dir_of(rel)) {
      if (auto found = files_.first_of(candidates_in(base, rel))) return found;
      if (rel.empty()) return std::nullopt;
    }
  }
  std::vector<std::string> bases{"", "src", "lib"};
  for (std::string d = paths::dir_of(from); !d.empty(); d = paths::dir_of(d))
    if (!files_.has(d + "/__init__.py")) bases.push_back(d);
  for (std::string rel = rest; !rel.empty(); rel = paths::dir_of(rel)) {
    for (const auto& base : bases)
      if (auto found = files_.first_of(candidates_in(base, rel))) return found;
    const auto& files = modules_.files_of(paths::replace_all(rel, "/", "."));
    if (!files.empty()) return files.front();
  }
  return std::nullopt;
}

// A dependency is named by its top-level package ("os.path" -> "os").
std::string top_package(std::string_view module) {
  return std::string(module.substr(0, module.find('.')));
}

// The imports of `text`, and its aliases into `aliases` when given.
std::vector<Import> read_all(std::string_view text, Aliases* aliases) {
  std::vector<Import> out;
  State state;
  state.aliases = aliases;
  // Python statements in docstrings and other strings over several lines are none.
  std::vector<bool> code = codelines::code_lines(&SYNTAX, filetext::lines_of(text));
  for_each_import_line(text, code,
                       [&](std::string_view line, int n) { read_line(line, n, state, out); });
  return out;
}

}  // namespace

std::vector<Import> read_imports(std::string_view text) { return read_all(text, nullptr); }

Aliases import_aliases(std::string_view text) {
  Aliases aliases;
  read_all(text, &aliases);
  return aliases;
}

const ImportRules IMPORT_RULES{
    .read = read_imports,
    .learn = learn_by<PythonResolution>,
    .external_package = top_package,
};

}  // namespace talmeq_ostrel::lang::python
