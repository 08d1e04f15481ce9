// C# symbol rules (symbols.hpp).

#include "talmeq_ostrel/lang/csharp/symbols.hpp"

#include "talmeq_ostrel/lang/csharp/csharp_source.hpp"
#include "talmeq_ostrel/lang/csharp/imports.hpp"

namespace talmeq_ostrel::lang::csharp {

namespace {

std::string qualified_name(const ctags::Symbol& s, const NameContext& context) {
  // A top-level symbol is qualified by the file's package and a nested one by its ctags scope,
  // joined with ".".
  return join_names({s.scope.empty() ? context.package : std::string_view(s.scope), s.name}, ".");
}

// The qualified names under a file-scoped namespace, and the parents named through the aliases
// of `using` lines.
SymbolFix read_source(std::string_view text) {
  auto ns = csharp_source::file_scoped_namespace(text);
  Aliases aliases = import_aliases(text);
  // A file with neither a file-scoped namespace nor an alias gets no fix at all.
  if (!ns && aliases.empty()) return {};
  return [ns = std::move(ns), aliases = std::move(aliases)](std::vector<ctags::Symbol>& symbols) {
    // The namespace qualifies names first, then the aliases in parents are replaced by the names
    // they stand for.
    if (ns) csharp_source::qualify(symbols, *ns);
    dealias_parents(symbols, aliases, ".");
  };
}

void correct(std::vector<ctags::Symbol>& symbols) {
  // Only unscoped tags can be top-level statements. Constraints are then stripped from the parents
  // of every remaining symbol.
  std::erase_if(symbols, [](const ctags::Symbol& s) {
    return s.scope.empty() && csharp_source::is_top_level_statement(s.name, s.kind);
  });
  for (auto& s : symbols) s.inherits = csharp_source::without_constraints(std::move(s.inherits));
}

}  // namespace

const SymbolRules SYMBOL_RULES{
    .qualified_name = qualified_name, .read_source = read_source, .correct = correct};

}  // namespace talmeq_ostrel::lang::csharp
