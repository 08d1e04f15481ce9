// Imports of C and C++: the #include reader and its resolution.

#include "talmeq_ostrel/lang/c/imports.hpp"

#include <optional>
#include <string>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::c {

namespace {

void read_line(std::string_view line, int n, std::vector<Import>& out) {
  if (!line.starts_with("#")) return;
  std::string_view rest = trim_statement(line.substr(1));
  if (!starts_word(rest, "include") && !rest.starts_with("include<") &&
      !rest.starts_with("include\""))
    return;
  rest = trim_statement(rest.substr(7));
  if (rest.empty()) return;
  char close = rest.front() == '<' ? '>' : rest.front() == '"' ? '"' : 0;
  if (!close) return;
  size_t end = rest.find(close, 1);
  if (end != std::string_view::npos && end > 1)
    out.push_back({std::string(rest.substr(1, end - 1)), n});
}

class IncludeResolution : public Resolution {
 public:
  explicit IncludeResolution(const Tree& tree) : files_(tree.files) {}

  std::optional<std::string> resolve(std::string_view from,
                                     std::string_view module) const override {
    if (auto found =
            files_.first_of({paths::join(paths::dir_of(from), module), std::string(module)}))
      return found;
    if (module.starts_with("..")) return std::nullopt;
    return files_.by_suffix(std::string(module));
  }

 private:
  const Files& files_;
};

std::unique_ptr<Resolution> learn(const Tree& tree) {
  return std::make_unique<IncludeResolution>(tree);
}

}  // namespace

std::vector<Import> read_imports(std::string_view text) { return imports_by_line(text, read_line); }

const ImportRules IMPORT_RULES{.read = read_imports, .learn = learn};

}  // namespace talmeq_ostrel::lang::c
