// Python symbol rules (symbols.hpp).

#include "talmeq_ostrel/lang/python/symbols.hpp"

#include "talmeq_ostrel/lang/python/pymodules.hpp"

namespace talmeq_ostrel::lang::python {

namespace {

std::string qualified_name(const ctags::Symbol& s, const NameContext& context) {
  return join_names({pymodules::folder_module(context.path), s.scope, s.name}, ".");
}

}  // namespace

const SymbolRules SYMBOL_RULES{.qualified_name = qualified_name,
                               .members_are_methods = true,
                               .is_folder_form = pymodules::is_folder_form};

}  // namespace talmeq_ostrel::lang::python
