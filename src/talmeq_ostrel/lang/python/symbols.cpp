// Python symbol rules (symbols.hpp).

#include "talmeq_ostrel/lang/python/symbols.hpp"

#include <algorithm>

#include "talmeq_ostrel/lang/python/django.hpp"
#include "talmeq_ostrel/lang/python/imports.hpp"
#include "talmeq_ostrel/lang/python/pymodules.hpp"
#include "talmeq_ostrel/lang/python/syntax.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/codelines.hpp"
#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::lang::python {

namespace {

std::string qualified_name(const ctags::Symbol& s, const NameContext& context) {
  // Joins the module of the file's folder, the ctags scope and the name with ".", for example
  // "pkg.sub", "Cls" and "run" give "pkg.sub.Cls.run".
  return join_names({pymodules::folder_module(context.path), s.scope, s.name}, ".");
}

// Whether `importer` holds "from <module> import *" (outside comments and strings).
bool imports_star(std::string_view importer, std::string_view module) {
  bool found = false;
  auto lines = filetext::lines_of(importer);
  // The code mask skips lines that lie inside "#" comments or triple-quoted strings.
  std::vector<bool> code = codelines::code_lines(&SYNTAX, lines);
  for (size_t i = 0; i < lines.size() && !found; ++i) {
    std::string_view t = strings::trim_line(lines[i]);
    if (!code[i] || !t.starts_with("from ")) continue;
    t = strings::trim_line(t.substr(5));
    if (!t.starts_with(module)) continue;
    // Text after the module must start with "import ", so "from pkg.sub import *" does not count
    // as a star import of "pkg".
    t = strings::trim_line(t.substr(module.size()));
    if (!t.starts_with("import ")) continue;
    t = strings::trim_line(t.substr(7));
    // Accepts "*" on its own, "*" followed by a space, or "*" followed directly by a comment.
    found = t == "*" || t.starts_with("* ") || t.starts_with("*#");
  }
  return found;
}

bool imports_all(std::string_view importer, std::string_view module, std::string_view imported,
                 std::string_view name) {
  // A name reaches the importer only through a star import of the module.
  if (!imports_star(importer, module)) return false;
  std::vector<std::string> listed = listed_values(imported, "__all__");
  // Without an __all__ list, every name not starting with "_" is exported; with one, only the
  // names it lists are.
  if (listed.empty()) return !name.starts_with("_");
  return std::find(listed.begin(), listed.end(), name) != listed.end();
}

// The parents named through the aliases of import lines.
SymbolFix read_source(std::string_view text) {
  Aliases aliases = import_aliases(text);
  // Files with no import aliases get an empty fix, so no rewriting pass runs for them.
  if (aliases.empty()) return {};
  return [aliases = std::move(aliases)](std::vector<ctags::Symbol>& symbols) {
    dealias_parents(symbols, aliases, ".");
  };
}

// The import paths of the tree's Python files, which name their symbols.
class ImportPaths : public PathNames {
 public:
  // The module table is built once from every path of the tree and then reused for each file's
  // qualify call.
  explicit ImportPaths(const std::vector<std::string>& paths) : modules_(paths) {}
  void qualify(std::vector<ctags::Symbol>& symbols, std::string_view path) const override {
    pymodules::qualify(symbols, path, modules_);
  }

 private:
  pymodules::Modules modules_;
};

std::unique_ptr<PathNames> learn_paths(const std::vector<std::string>& paths) {
  return std::make_unique<ImportPaths>(paths);
}

}  // namespace

const SymbolRules SYMBOL_RULES{.qualified_name = qualified_name,
                               .learn_paths = learn_paths,
                               .members_are_methods = true,
                               .read_source = read_source,
                               .is_folder_form = pymodules::is_folder_form,
                               .imports_all = imports_all};

}  // namespace talmeq_ostrel::lang::python
