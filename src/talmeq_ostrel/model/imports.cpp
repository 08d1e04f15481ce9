// Imports: the dispatch of reading and resolution over the language table's import rules.

#include "talmeq_ostrel/model/imports.hpp"

#include "talmeq_ostrel/lang/languages.hpp"

namespace talmeq_ostrel::imports {

namespace {

// The import rules of the row named `language`; null both for an unknown language and for a row
// without rules, so callers treat the two alike.
const lang::ImportRules* rules_of(std::string_view language) {
  const languages::Language* row = languages::find(language);
  return row ? row->imports : nullptr;
}

}  // namespace

std::vector<Import> parse(std::string_view language, std::string_view text) {
  const lang::ImportRules* rules = rules_of(language);
  // No rules or no reader means the file has no imports, not an error.
  if (!rules || !rules->read) return {};
  return rules->read(text);
}

// True as soon as any row's rules claim the path; rows without rules or without this check are
// skipped.
bool shapes_resolution(std::string_view path) {
  for (const auto& row : languages::LANGUAGES())
    if (row.imports && row.imports->shapes_resolution && row.imports->shapes_resolution(path))
      return true;
  return false;
}

bool is_use(std::string_view language, std::string_view module) {
  const lang::ImportRules* rules = rules_of(language);
  return rules && rules->is_use && rules->is_use(module);
}

std::string external_package(std::string_view language, std::string_view module) {
  const lang::ImportRules* rules = rules_of(language);
  // Without rules or a mapping, the module's whole name is its package name.
  if (!rules || !rules->external_package) return std::string(module);
  return rules->external_package(module);
}

Resolver::Resolver(const std::filesystem::path& root, const std::vector<std::string>& paths,
                   const store::Db& db)
    : files_(std::make_unique<lang::Files>(paths)) {
  // files_ is set in the member initialiser list first because this tree takes *files_.
  lang::Tree tree{root, paths, *files_, db};
  for (const auto& row : languages::LANGUAGES()) {
    const lang::ImportRules* rules = row.imports;
    if (!rules || !rules->learn) continue;
    bool learned = false;
    // Several rows can share one ImportRules; each family learns the tree once, on the first row
    // that points to it, so families_ never holds the same rules twice.
    for (const auto& family : families_) learned = learned || family.first == rules;
    if (!learned) families_.emplace_back(rules, rules->learn(tree));
  }
}

// Maps a language to its family's resolution through its row's rules pointer; a null pointer
// matches nothing, since rows without rules or learn are never added.
const lang::Resolution* Resolver::of(std::string_view language) const {
  const lang::ImportRules* rules = rules_of(language);
  for (const auto& [family, resolution] : families_)
    if (family == rules) return resolution.get();
  return nullptr;
}

std::optional<std::string> Resolver::resolve(std::string_view language, std::string_view from,
                                             std::string_view module) const {
  // An empty module resolves to nothing without asking any family.
  if (module.empty()) return std::nullopt;
  const lang::Resolution* resolution = of(language);
  if (!resolution) return std::nullopt;
  return resolution->resolve(from, module);
}

bool Resolver::is_local(std::string_view language, std::string_view from,
                        std::string_view module) const {
  const lang::Resolution* resolution = of(language);
  return resolution && resolution->is_local(from, module);
}

bool Resolver::resolved_after(std::string_view language, std::string_view module) const {
  const lang::Resolution* resolution = of(language);
  return resolution && resolution->resolved_after(module);
}

// Needs only the rules, not what families learned, so it is static. A leading '.' or '/' marks a
// relative or rooted path and is never external; a language with no is_external rule counts every
// other module as external.
bool Resolver::is_external(std::string_view language, std::string_view module) {
  if (module.starts_with(".") || module.starts_with("/")) return false;
  const lang::ImportRules* rules = rules_of(language);
  if (!rules || !rules->is_external) return true;
  return rules->is_external(module);
}

void Resolver::before_resolving(store::Db& db) const {
  // Families run in families_ order, the order of the table's rows; the same holds for both
  // after-passes.
  for (const auto& [family, resolution] : families_) resolution->before_resolving(db);
}

void Resolver::after_resolving(store::Db& db, const lang::FileIds& ids) const {
  for (const auto& [family, resolution] : families_) resolution->after_resolving(db, ids);
}

void Resolver::after_resolving_files(store::Db& db, const lang::FileIds& ids,
                                     const std::vector<std::string>& paths) const {
  for (const auto& [family, resolution] : families_)
    resolution->after_resolving_files(db, ids, paths);
}

}  // namespace talmeq_ostrel::imports
