// Swift imports: the line reader and the resolution to the repository's package targets.

#include "talmeq_ostrel/lang/swift/imports.hpp"

#include <string>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/lang/swift/packages.hpp"

namespace talmeq_ostrel::lang::swift {

namespace {

constexpr std::string_view kImportKinds[] = {"typealias", "struct", "class", "enum",
                                             "protocol",  "let",    "var",   "func"};

// `text` after its leading word and the blanks that follow it.
std::string_view after_word(std::string_view text) {
  size_t end = text.find_first_of(" \t");
  if (end == std::string_view::npos) return {};
  return trim_statement(text.substr(end));
}

void read_line(std::string_view line, int n, std::vector<Import>& out) {
  while (line.starts_with("@")) line = after_word(line);  // @testable, @_exported, ...
  if (!starts_word(line, "import")) return;
  std::string_view rest = after_word(line);
  for (std::string_view kind : kImportKinds)
    if (starts_word(rest, kind)) rest = after_word(rest);
  std::string module(rest.substr(0, rest.find_first_of(" \t;/")));
  if (!module.empty()) out.push_back({module, n});
}

bool shapes_resolution(std::string_view path) { return is_package_manifest(path); }

}  // namespace

std::vector<Import> read_imports(std::string_view text) { return imports_by_line(text, read_line); }

const ImportRules IMPORT_RULES{.read = read_imports,
                               .learn = learn_by<TargetResolution>,
                               .shapes_resolution = shapes_resolution};

}  // namespace talmeq_ostrel::lang::swift
