// JVM symbol rules (symbols.hpp).

#include "talmeq_ostrel/lang/java/symbols.hpp"

#include "talmeq_ostrel/lang/java/java_source.hpp"

namespace talmeq_ostrel::lang::java {

std::string qualified_name(const ctags::Symbol& s, const NameContext& context) {
  if (s.kind == "package") return s.name;
  return join_names({context.package, s.scope, s.name}, ".");
}

namespace {

// The components of the records, which ctags reads from a copy that declares them as classes.
SymbolFix read_source(std::string_view text) {
  auto found = java_source::records(text);
  if (found.empty()) return {};
  return [found = std::move(found)](auto& symbols) { java_source::add_components(symbols, found); };
}

}  // namespace

const SymbolRules SYMBOL_RULES{.qualified_name = qualified_name,
                               .read_source = read_source,
                               .plain_copy = java_source::plain_copy};

}  // namespace talmeq_ostrel::lang::java
