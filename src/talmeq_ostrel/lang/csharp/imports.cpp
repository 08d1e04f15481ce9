// C# imports: the line reader, the resolution by declared namespace, and the pass that spreads a
// `using` over the files that declare its namespace.

#include "talmeq_ostrel/lang/csharp/imports.hpp"

#include <optional>
#include <string>
#include <unordered_map>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/lang/common/spread_imports.hpp"
#include "talmeq_ostrel/lang/csharp/csharp_imports.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::csharp {

namespace {

// What a `using` line names, and the alias it gives that name ("" when none).
struct Using {
  std::string_view name, alias;
};

// The `using` directive of `line`; nullopt when the line is none (`using (...)` and `using var`
// statements included).
std::optional<Using> using_of(std::string_view line) {
  if (starts_word(line, "global")) line = trim_statement(line.substr(6));
  if (!starts_word(line, "using")) return std::nullopt;
  std::string_view rest = trim_statement(line.substr(5)), alias;
  if (starts_word(rest, "static")) rest = trim_statement(rest.substr(6));
  size_t eq = rest.find('=');
  if (eq != std::string_view::npos) {
    alias = trim_statement(rest.substr(0, eq));
    rest = trim_statement(rest.substr(eq + 1));
  }
  if (rest.empty() || rest.front() == '(' || starts_word(rest, "var") ||
      rest.find(' ') != std::string_view::npos)
    return std::nullopt;
  return Using{rest, alias};
}

void read_line(std::string_view line, int n, std::vector<Import>& out) {
  if (auto used = using_of(line)) out.push_back({std::string(used->name), n});
}

class CsharpResolution : public Resolution {
 public:
  explicit CsharpResolution(const Tree& tree)
      : files_of_(csharp_imports::declaring_files(tree.db)) {}

  // The first file (by path) that declares the namespace.
  std::optional<std::string> resolve(std::string_view, std::string_view module) const override {
    auto it = files_of_.find(std::string(module));
    if (it == files_of_.end()) return std::nullopt;
    return it->second.front();
  }

  // A `using` of a namespace the project declares is spread after the general resolution.
  bool resolved_after(std::string_view module) const override {
    return files_of_.count(std::string(module)) > 0;
  }

  void after_resolving(store::Db& db, const FileIds& ids) const override {
    spread_imports(db, "csharp", files_of_, ids);
  }

 private:
  FilesOf files_of_;
};

// Any C# file may declare a namespace.
bool shapes_resolution(std::string_view path) { return paths::extension_of(path) == ".cs"; }

}  // namespace

std::vector<Import> read_imports(std::string_view text) { return imports_by_line(text, read_line); }

Aliases import_aliases(std::string_view text) {
  Aliases aliases;
  for_each_import_line(text, {}, [&](std::string_view line, int) {
    auto used = using_of(line);
    if (used && !used->alias.empty()) aliases.emplace_back(used->alias, used->name);
  });
  return aliases;
}

const ImportRules IMPORT_RULES{
    .read = read_imports,
    .learn = learn_by<CsharpResolution>,
    .shapes_resolution = shapes_resolution,
};

}  // namespace talmeq_ostrel::lang::csharp
