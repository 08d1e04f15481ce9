// Scala's symbol rules (symbols.hpp).

#include "talmeq_ostrel/lang/scala/symbols.hpp"

#include "talmeq_ostrel/lang/scala/imports.hpp"

namespace talmeq_ostrel::lang::scala {

namespace {

// A package symbol keeps its own name. Any other symbol joins the file's package, its enclosing
// scope and its name with dots: package `shop.model`, scope `Catalog` and name `x` give
// `shop.model.Catalog.x`.
std::string qualified_name(const ctags::Symbol& s, const NameContext& context) {
  if (s.kind == "package") return s.name;
  return join_names({context.package, s.scope, s.name}, ".");
}

SymbolFix read_source(std::string_view text) {
  Aliases aliases = import_aliases(text);
  // A file with no import aliases has nothing to rewrite, so no fix is returned.
  if (aliases.empty()) return {};
  // The aliases are moved into the returned fix, so it no longer depends on `text`. It rewrites
  // each parent named through an alias into the type that was imported.
  return [aliases = std::move(aliases)](std::vector<ctags::Symbol>& symbols) {
    dealias_parents(symbols, aliases, ".");
  };
}

}  // namespace

const SymbolRules SYMBOL_RULES{.qualified_name = qualified_name, .read_source = read_source};

}  // namespace talmeq_ostrel::lang::scala
