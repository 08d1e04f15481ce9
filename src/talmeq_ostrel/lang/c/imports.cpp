// Imports of C and C++: the #include reader and its resolution against the include path.

#include "talmeq_ostrel/lang/c/imports.hpp"

#include <optional>
#include <string>

#include "talmeq_ostrel/lang/c/include_roots.hpp"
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
  if (end == std::string_view::npos || end == 1) return;
  if (close == '>')
    out.push_back({std::string(rest.substr(0, end + 1)), n});
  else
    out.push_back({std::string(rest.substr(1, end - 1)), n});
}

bool is_angled(std::string_view module) {
  return module.size() > 2 && module.front() == '<' && module.back() == '>';
}

// How many folders apart the files `a` and `b` are: up from a's folder to the nearest folder
// above both, then down to b's.
size_t distance(std::string_view a, std::string_view b) {
  auto from = paths::folders_of(a), to = paths::folders_of(b);
  size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
  return from.size() - common + to.size() - common;
}

// Of `candidates`, the one nearest the file `from` (the first of those equally near).
std::optional<std::string> nearest(std::string_view from,
                                   const std::vector<std::string>& candidates) {
  const std::string* best = nullptr;
  for (const auto& c : candidates)
    if (!best || distance(from, c) < distance(from, *best)) best = &c;
  if (!best) return std::nullopt;
  return *best;
}

// The compiler's search: "x.h" beside the including file, then on the include path the build
// files declare, in order; <x.h> on that path only (a file of that name elsewhere in the tree is
// not the system's header). Only where no declared folder holds it, a guess: the nearest of the
// guessed folders that holds it, and for "x.h" the file of that path nearest the including file,
// wherever it is.
class IncludeResolution : public Resolution {
 public:
  explicit IncludeResolution(const Tree& tree) : files_(tree.files), roots_(tree) {}

  std::optional<std::string> resolve(std::string_view from,
                                     std::string_view module) const override {
    bool angled = is_angled(module);
    std::string name(angled ? module.substr(1, module.size() - 2) : module);
    if (!angled)
      if (auto beside = files_.first_of({paths::join(paths::dir_of(from), name)})) return beside;
    for (const auto& folder : roots_.declared(from))
      if (auto file = files_.first_of({paths::join(folder, name)})) return file;
    std::vector<std::string> found;
    for (const auto& folder : roots_.guessed(from))
      if (auto file = files_.first_of({paths::join(folder, name)})) found.push_back(*file);
    if (found.empty() && !angled && !name.starts_with("..")) found = files_.all_by_suffix(name);
    return nearest(from, found);
  }

 private:
  const Files& files_;
  IncludeRoots roots_;
};

std::unique_ptr<Resolution> learn(const Tree& tree) {
  return std::make_unique<IncludeResolution>(tree);
}

// The dependency list names a header as written, without its angle brackets.
std::string external_package(std::string_view module) {
  return std::string(is_angled(module) ? module.substr(1, module.size() - 2) : module);
}

}  // namespace

std::vector<Import> read_imports(std::string_view text) { return imports_by_line(text, read_line); }

const ImportRules IMPORT_RULES{.read = read_imports,
                               .learn = learn,
                               .shapes_resolution = is_build_file,
                               .external_package = external_package};

}  // namespace talmeq_ostrel::lang::c
