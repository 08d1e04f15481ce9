#pragma once
// The symbols of Python: first qualified by the folder path of the file (the indexer names them
// by the file's import path once it knows every file of the tree: pymodules::requalify_symbols);
// ctags' "member" is a method; a name in folder-path form finds its symbol.

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::python {

extern const SymbolRules SYMBOL_RULES;

}  // namespace talmeq_ostrel::lang::python
