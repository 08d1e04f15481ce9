// Ruby imports: the require reader and its resolution.

#include "talmeq_ostrel/lang/ruby/imports.hpp"

#include <optional>
#include <string>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::ruby {

namespace {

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
  explicit RequireResolution(const Tree& tree) : files_(tree.files) {}

  std::optional<std::string> resolve(std::string_view from,
                                     std::string_view module) const override {
    std::string rel(module);
    if (!rel.ends_with(".rb")) rel += ".rb";
    if (module.starts_with(".")) return files_.first_of({paths::join(paths::dir_of(from), rel)});
    if (auto found = files_.first_of({paths::join("lib", rel), rel})) return found;
    return files_.by_suffix(rel);
  }

 private:
  const Files& files_;
};

std::unique_ptr<Resolution> learn(const Tree& tree) {
  return std::make_unique<RequireResolution>(tree);
}

}  // namespace

std::vector<Import> read_imports(std::string_view text) { return imports_by_line(text, read_line); }

const ImportRules IMPORT_RULES{.read = read_imports, .learn = learn};

}  // namespace talmeq_ostrel::lang::ruby
