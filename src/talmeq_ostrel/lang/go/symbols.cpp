// Go symbol rules (symbols.hpp).

#include "talmeq_ostrel/lang/go/symbols.hpp"

namespace talmeq_ostrel::lang::go {

namespace {

std::string qualified_name(const ctags::Symbol& s, const NameContext& context) {
  std::string scope = s.scope;
  // Go scopes start with the package name, which the file path already stands for.
  if (context.raw_scope_kind == "package") scope.clear();
  size_t dot = scope.find('.');
  if (!scope.empty() && dot != std::string::npos) scope.erase(0, dot + 1);
  if (s.kind == "package") return s.name;
  return path_qualified_name(s, scope, context.path);
}

}  // namespace

const SymbolRules SYMBOL_RULES{.qualified_name = qualified_name};

}  // namespace talmeq_ostrel::lang::go
