// PHP imports: the use/require reader and its resolution.

#include "talmeq_ostrel/lang/php/imports.hpp"

#include <optional>
#include <string>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::php {

namespace {

void read_line(std::string_view line, int n, std::vector<Import>& out) {
  if (starts_word(line, "use")) {
    std::string_view rest = trim_statement(line.substr(3));
    if (starts_word(rest, "function") || starts_word(rest, "const"))
      rest = trim_statement(rest.substr(rest.find(' ')));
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

class PhpResolution : public Resolution {
 public:
  explicit PhpResolution(const Tree& tree) : files_(tree.files) {}

  // A file path beside the file or from the root; a namespaced name by its path's end.
  std::optional<std::string> resolve(std::string_view from,
                                     std::string_view module) const override {
    std::string rel = paths::replace_all(std::string(module), "\\", "/");
    if (rel.ends_with(".php")) return files_.first_of({paths::join(paths::dir_of(from), rel), rel});
    return files_.by_suffix(rel + ".php");
  }

 private:
  const Files& files_;
};

std::unique_ptr<Resolution> learn(const Tree& tree) {
  return std::make_unique<PhpResolution>(tree);
}

// A name that no file of the repository declares is a package's; a missing file is local.
bool is_external(std::string_view module) { return !module.ends_with(".php"); }

}  // namespace

std::vector<Import> read_imports(std::string_view text) { return imports_by_line(text, read_line); }

const ImportRules IMPORT_RULES{.read = read_imports, .learn = learn, .is_external = is_external};

}  // namespace talmeq_ostrel::lang::php
