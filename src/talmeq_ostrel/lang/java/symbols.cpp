// JVM symbol rules (symbols.hpp).

#include "talmeq_ostrel/lang/java/symbols.hpp"

namespace talmeq_ostrel::lang::java {

std::string qualified_name(const ctags::Symbol& s, const NameContext& context) {
  if (s.kind == "package") return s.name;
  return join_names({context.package, s.scope, s.name}, ".");
}

const SymbolRules SYMBOL_RULES{.qualified_name = qualified_name};

}  // namespace talmeq_ostrel::lang::java
