// Ruby imports: the require reader and its resolution.

#include "talmeq_ostrel/lang/ruby/imports.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/lang/ruby/autoload.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::ruby {

namespace {

// Called for each line by imports_by_line with that line's number; only lines that begin with the
// word require_relative, require or load give an import, read from their quoted text. A
// require_relative path gets "./" unless it already starts with ".", which sends it to the
// relative branch of resolve: "helpers/x" becomes "./helpers/x".
void read_line(std::string_view line, int n, std::vector<Import>& out) {
  bool relative = starts_word(line, "require_relative");
  if (!relative && !starts_word(line, "require") && !starts_word(line, "load")) return;
  if (auto m = quoted(line)) {
    if (relative && !m->starts_with(".")) *m = "./" + *m;
    out.push_back({*m, n});
  }
}

class RequireResolution : public Resolution {
 public:
  explicit RequireResolution(const Tree& tree)
      : files_(tree.files), autoload_(tree.files, tree.paths) {}

  // Constants go to Autoload. A path gets ".rb" unless it already ends in it. One starting with
  // "." is looked up only beside `from`. Any other tries lib/, then the root, and last any indexed
  // file ending in it: "money/format" tries lib/money/format.rb, then money/format.rb, then by
  // suffix.
  std::optional<std::string> resolve(std::string_view from,
                                     std::string_view module) const override {
    if (is_constant(module)) return autoload_.resolve(from, module);
    std::string rel(module);
    if (!rel.ends_with(".rb")) rel += ".rb";
    if (module.starts_with(".")) return files_.first_of({paths::join(paths::dir_of(from), rel)});
    if (auto found = files_.first_of({paths::join("lib", rel), rel})) return found;
    return files_.by_suffix(rel);
  }

 private:
  const Files& files_;
  Autoload autoload_;
};

// A required path is a library when it does not resolve; a constant is none.
bool is_external(std::string_view module) { return !is_constant(module); }

}  // namespace

std::vector<Import> read_imports(std::string_view text) {
  std::vector<Import> out = imports_by_line(text, read_line);
  std::vector<Import> constants = read_constants(text);
  out.insert(out.end(), std::make_move_iterator(constants.begin()),
             std::make_move_iterator(constants.end()));
  // Requires were appended before constants, so the stable sort keeps a line's require ahead of
  // the constants on that same line.
  std::stable_sort(out.begin(), out.end(),
                   [](const Import& a, const Import& b) { return a.line < b.line; });
  return out;
}

const ImportRules IMPORT_RULES{.read = read_imports,
                               .learn = learn_by<RequireResolution>,
                               .is_external = is_external,
                               .is_use = is_constant};

}  // namespace talmeq_ostrel::lang::ruby
