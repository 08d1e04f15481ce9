// Go imports: the line reader, the module paths of go.mod files, and the resolution to a
// package's first non-test file.

#include "talmeq_ostrel/lang/go/imports.hpp"

#include <optional>
#include <string>
#include <unordered_map>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::go {

namespace {

// Single imports and import blocks; `in_block` carries the state across lines.
void read_line(std::string_view line, int n, bool& in_block, std::vector<Import>& out) {
  if (in_block) {
    if (line.starts_with(")")) {
      in_block = false;
      return;
    }
    if (auto m = quoted(line)) out.push_back({*m, n});
    return;
  }
  if (!starts_word(line, "import") && !line.starts_with("import(")) return;
  std::string_view rest = trim_statement(line.substr(6));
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

// The module path a go.mod declares (read in its first 64 KiB); "" when none.
std::string module_path(const std::filesystem::path& file) {
  std::string text = filetext::read_indexed(file).value_or("");
  if (text.size() > 65536) text.resize(65536);
  size_t at = text.find("module ");
  if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) return "";
  size_t end = text.find_first_of(" \t\r\n", at + 7);
  return text.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
}

class GoResolution : public Resolution {
 public:
  // go.mod folder -> module path, for the files of the index named go.mod.
  explicit GoResolution(const Tree& tree) : files_(tree.files) {
    for (const auto& p : tree.paths) {
      if (paths::file_name(p) != "go.mod") continue;
      std::string module = module_path(tree.root / p);
      if (!module.empty()) modules_[paths::dir_of(p)] = module;
    }
  }

  std::optional<std::string> resolve(std::string_view, std::string_view module) const override {
    for (const auto& [dir, path] : modules_) {
      if (module != path && !module.starts_with(path + "/")) continue;
      std::string rest(module.substr(path.size()));
      if (!rest.empty()) rest.erase(0, 1);
      if (auto found = files_.first_in_dir(paths::join(dir, rest), ".go")) return found;
    }
    return std::nullopt;
  }

 private:
  const Files& files_;
  std::unordered_map<std::string, std::string> modules_;
};

bool shapes_resolution(std::string_view path) { return paths::file_name(path) == "go.mod"; }

}  // namespace

std::vector<Import> read_imports(std::string_view text) {
  std::vector<Import> out;
  bool in_block = false;
  for_each_import_line(text, {},
                       [&](std::string_view line, int n) { read_line(line, n, in_block, out); });
  return out;
}

const ImportRules IMPORT_RULES{
    .read = read_imports,
    .learn = learn_by<GoResolution>,
    .shapes_resolution = shapes_resolution,
};

}  // namespace talmeq_ostrel::lang::go
