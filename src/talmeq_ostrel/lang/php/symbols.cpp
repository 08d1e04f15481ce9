// PHP symbol rules (symbols.hpp).

#include "talmeq_ostrel/lang/php/symbols.hpp"

#include "talmeq_ostrel/lang/php/imports.hpp"
#include "talmeq_ostrel/lang/php/php_source.hpp"

namespace talmeq_ostrel::lang::php {

namespace {

// A type or function joined to its namespace by the row's separator, a member to its type by ".".
std::string qualified_name(const ctags::Symbol& s, const NameContext& context) {
  if (s.kind == "namespace") return s.name;
  bool in_namespace = context.raw_scope_kind == "namespace";
  return join_names({s.scope, s.name}, in_namespace ? context.namespace_separator : ".");
}

// What ctags misses, and the parents named through the aliases of `use` lines.
SymbolFix read_source(std::string_view text) {
  auto found = php_source::declarations(text);
  Aliases aliases = import_aliases(text);
  if (found.empty() && aliases.empty()) return {};
  return [found = std::move(found), aliases = std::move(aliases)](auto& symbols) {
    php_source::set_kinds(symbols, found);
    dealias_parents(symbols, aliases, "\\");
  };
}

// ctags reports each `use` line as an alias, of kind "type": an import, never a symbol.
void correct(std::vector<ctags::Symbol>& symbols) {
  std::erase_if(symbols, [](const ctags::Symbol& s) { return s.kind == "type"; });
}

}  // namespace

const SymbolRules SYMBOL_RULES{.qualified_name = qualified_name,
                               .read_source = read_source,
                               .correct = correct,
                               .plain_copy = php_source::plain_copy};

}  // namespace talmeq_ostrel::lang::php
