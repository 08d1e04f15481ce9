// Go imports: the line reader, the module paths of go.mod files, and the resolution to a
// package's first non-test file.

#include "talmeq_ostrel/lang/go/imports.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/lang/go/syntax.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/codelines.hpp"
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

// The first 64 KiB of the go.mod `path` below `root`.
std::string head_of(const std::filesystem::path& root, const std::string& path) {
  std::string text = filetext::read_indexed(root, path).value_or("");
  if (text.size() > 65536) text.resize(65536);
  return text;
}

// The module path a go.mod declares; "" when none.
std::string module_path(const std::string& text) {
  size_t at = text.find("module ");
  if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) return "";
  size_t end = text.find_first_of(" \t\r\n", at + 7);
  return text.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
}

// The `replace` directives of a go.mod whose target is a local folder (`./x`, `../x`): module
// path -> that folder, relative to the root (`dir` is the go.mod's folder).
std::vector<std::pair<std::string, std::string>> local_replacements(const std::string& text,
                                                                    const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> out;
  bool in_block = false;
  for (std::string_view line : filetext::lines_of(text)) {
    line = trim_statement(line.substr(0, line.find("//")));
    if (in_block && line.starts_with(")")) in_block = false;
    if (starts_word(line, "replace")) {
      line = trim_statement(line.substr(7));
      if (line.starts_with("(")) in_block = true;
      if (in_block) continue;
    } else if (!in_block) {
      continue;
    }
    size_t arrow = line.find("=>");
    if (arrow == std::string_view::npos) continue;
    std::string_view from = trim_statement(line.substr(0, arrow));
    std::string_view to = trim_statement(line.substr(arrow + 2));
    from = from.substr(0, from.find_first_of(" \t"));
    to = to.substr(0, to.find_first_of(" \t"));
    if (!to.starts_with("./") && !to.starts_with("../")) continue;
    if (auto folder = paths::normalize_relative(paths::join(dir, to)))
      out.emplace_back(std::string(from), *folder);
  }
  return out;
}

class GoResolution : public Resolution {
 public:
  // The module paths of the tree's go.mod files and the local folders they replace modules by,
  // the longest path first, so that a nested module wins over the module holding its folder.
  explicit GoResolution(const Tree& tree) : files_(tree.files) {
    for (const auto& p : tree.paths) {
      if (paths::file_name(p) != "go.mod") continue;
      std::string text = head_of(tree.root, p), dir = paths::dir_of(p);
      std::string module = module_path(text);
      if (!module.empty()) modules_.emplace_back(module, dir);
      for (auto& replaced : local_replacements(text, dir)) modules_.push_back(std::move(replaced));
    }
    std::stable_sort(modules_.begin(), modules_.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  }

  std::optional<std::string> resolve(std::string_view, std::string_view module) const override {
    for (const auto& [path, dir] : modules_) {
      if (module != path && !module.starts_with(path + "/")) continue;
      std::string rest(module.substr(path.size()));
      if (!rest.empty()) rest.erase(0, 1);
      if (auto found = files_.first_in_dir(paths::join(dir, rest), ".go")) return found;
    }
    return std::nullopt;
  }

 private:
  const Files& files_;
  std::vector<std::pair<std::string, std::string>> modules_;  // module path -> folder
};

bool shapes_resolution(std::string_view path) { return paths::file_name(path) == "go.mod"; }

}  // namespace

// Whether `line` (trimmed code) begins a top-level declaration other than an import, after which
// a Go file holds no import.
bool ends_imports(std::string_view line) {
  for (std::string_view word : {"func", "type", "var", "const"})
    if (starts_word(line, word) ||
        (line.starts_with(word) && line.size() > word.size() && line[word.size()] == '('))
      return true;
  return false;
}

std::vector<Import> read_imports(std::string_view text) {
  std::vector<Import> out;
  bool in_block = false, in_package = false, done = false;
  // Imports stand between the package clause and the first other declaration, never in a
  // comment (the example code of a package's doc comment) nor in a raw string.
  std::vector<bool> code = codelines::code_lines(&SYNTAX, filetext::lines_of(text));
  for_each_import_line(text, code, [&](std::string_view line, int n) {
    if (done || line.starts_with("//")) return;
    if (!in_package) {
      in_package = starts_word(line, "package");
      return;
    }
    if (!in_block && ends_imports(line)) {
      done = true;
      return;
    }
    read_line(line, n, in_block, out);
  });
  return out;
}

const ImportRules IMPORT_RULES{
    .read = read_imports,
    .learn = learn_by<GoResolution>,
    .shapes_resolution = shapes_resolution,
};

}  // namespace talmeq_ostrel::lang::go
