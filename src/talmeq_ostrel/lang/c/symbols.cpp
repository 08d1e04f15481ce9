// C and C++ symbol rules (symbols.hpp).

#include "talmeq_ostrel/lang/c/symbols.hpp"

namespace talmeq_ostrel::lang::c {

namespace {

std::string qualified_name(const ctags::Symbol& s, const NameContext&) {
  return join_names({s.scope, s.name}, "::");
}

}  // namespace

const SymbolRules SYMBOL_RULES{.qualified_name = qualified_name};

}  // namespace talmeq_ostrel::lang::c
