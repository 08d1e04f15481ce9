// Rust imports: the line reader and the resolution within the tree's crates.

#include "talmeq_ostrel/lang/rust/imports.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/lang/rust/rust_crates.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::rust {

namespace {

// A `use` tree still open at the end of a line: its text so far, how many more "{" than "}" it
// holds, and over how many lines it has run.
struct OpenTree {
  std::string text;
  int balance = 0;
  int lines = 0;
};

// A use tree longer than this many lines is taken for one whose braces never close: it is
// dropped and the lines after it are read afresh.
constexpr int MAX_USE_TREE_LINES = 1000;

// Whether `line` starts a statement that cannot stand inside a use tree, so an open tree before
// it was never closed.
bool starts_statement(std::string_view line) {
  return starts_word(line, "use") || starts_word(line, "pub") || line.starts_with("pub(") ||
         starts_word(line, "mod");
}

// `use` trees (over several lines until their braces close), each path its own import, a
// single name written "::name" (a crate), and `mod name;` declarations as the name. `open`
// carries an unfinished use tree across lines. The aliases of the paths go to `aliases` when
// given.
void read_line(std::string_view line, int n, OpenTree& open, std::vector<Import>& out,
               Aliases* aliases) {
  if (open.lines > 0 && (open.lines >= MAX_USE_TREE_LINES || starts_statement(line))) open = {};
  if (open.lines == 0) {
    if (starts_word(line, "pub")) line = trim_statement(line.substr(3));
    if (line.starts_with("pub(")) line = trim_statement(line.substr(line.find(')') + 1));
    if (starts_word(line, "mod")) {
      std::string_view rest = trim_statement(line.substr(3));
      if (rest.find('{') == std::string_view::npos && !rest.empty())
        out.push_back({std::string(rest), n});
      return;
    }
    if (!starts_word(line, "use")) return;
    line = line.substr(3);
  }
  // The statement ends where its braces balance (the line comes without its ";").
  std::string_view piece = line.substr(0, line.find(';'));
  open.text += " ";
  open.text += piece;
  open.balance += static_cast<int>(std::count(piece.begin(), piece.end(), '{') -
                                   std::count(piece.begin(), piece.end(), '}'));
  ++open.lines;
  if (open.balance > 0) return;
  for (auto& [path, alias] : rust_crates::expand_aliased_use(open.text)) {
    if (aliases && !alias.empty()) aliases->emplace_back(alias, path);
    out.push_back({path.find("::") == std::string::npos ? "::" + path : path, n});
  }
  open = {};
}

class RustResolution : public Resolution {
 public:
  explicit RustResolution(const Tree& tree)
      : files_(tree.files), crates_(rust_crates::read(tree.root, tree.paths)) {}

  std::optional<std::string> resolve(std::string_view from,
                                     std::string_view module) const override {
    return rust_crates::resolve(crates_, from, module,
                                [this](const std::string& path) { return files_.has(path); });
  }

 private:
  const Files& files_;
  rust_crates::Crates crates_;
};

// A path of another crate (not crate::, self:: nor super::), "::name" included; a name without
// "::" is a `mod` declaration, a file of the crate.
bool is_external(std::string_view module) {
  return !module.starts_with("crate::") && !module.starts_with("self::") &&
         !module.starts_with("super::") && module.find("::") != std::string_view::npos;
}

bool shapes_resolution(std::string_view path) { return paths::file_name(path) == "Cargo.toml"; }

// The imports of `text`, and its aliases into `aliases` when given.
std::vector<Import> read_all(std::string_view text, Aliases* aliases) {
  std::vector<Import> out;
  OpenTree open;
  for_each_import_line(
      text, {}, [&](std::string_view line, int n) { read_line(line, n, open, out, aliases); });
  return out;
}

}  // namespace

std::vector<Import> read_imports(std::string_view text) { return read_all(text, nullptr); }

Aliases import_aliases(std::string_view text) {
  Aliases aliases;
  read_all(text, &aliases);
  return aliases;
}

const ImportRules IMPORT_RULES{
    .read = read_imports,
    .learn = learn_by<RustResolution>,
    .is_external = is_external,
    .shapes_resolution = shapes_resolution,
};

}  // namespace talmeq_ostrel::lang::rust
