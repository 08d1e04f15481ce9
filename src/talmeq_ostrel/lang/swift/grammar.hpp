#pragma once
// Swift's symbols, read with the tree-sitter grammar tree-sitter-swift: classes, structs and
// actors (kind "class"), enums and their cases, protocols ("interface"), extensions, functions,
// methods, properties, type aliases. A name is qualified by the types it is nested in
// (`Models.Item`); a member of `extension X` belongs to X (`X.member`).

#include "talmeq_ostrel/lang/common/grammar.hpp"
#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::swift {

extern const Grammar GRAMMAR;
extern const SymbolRules SYMBOL_RULES;

}  // namespace talmeq_ostrel::lang::swift
