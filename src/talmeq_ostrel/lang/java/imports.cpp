// Imports of the JVM family: the line reader and the resolution by package path.

#include "talmeq_ostrel/lang/java/imports.hpp"

#include <optional>
#include <string>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::java {

namespace {

void read_line(std::string_view line, int n, std::vector<Import>& out) {
  if (!starts_word(line, "import")) return;
  std::string_view rest = trim_statement(line.substr(6));
  if (starts_word(rest, "static")) rest = trim_statement(rest.substr(6));
  size_t cut = rest.find_first_of(" ;{");
  std::string module(rest.substr(0, cut));
  if (!module.empty()) out.push_back({module, n});
}

class JvmResolution : public Resolution {
 public:
  explicit JvmResolution(const Tree& tree) : files_(tree.files) {}

  std::optional<std::string> resolve(std::string_view, std::string_view module) const override {
    std::string rel = paths::replace_all(std::string(module), ".", "/");
    if (rel.ends_with("/*")) return std::nullopt;
    for (; !rel.empty(); rel = paths::dir_of(rel))  // a static import names a member of the class
      for (const char* ext : {".java", ".kt", ".scala", ".groovy"})
        if (auto found = files_.by_suffix(rel + ext)) return found;
    return std::nullopt;
  }

 private:
  const Files& files_;
};

}  // namespace

std::vector<Import> read_imports(std::string_view text) { return imports_by_line(text, read_line); }

const ImportRules IMPORT_RULES{.read = read_imports, .learn = learn_by<JvmResolution>};

}  // namespace talmeq_ostrel::lang::java
