#pragma once
// The symbols of C#: qualified by the enclosing scope, at top level by the file's namespace; a
// file-scoped namespace read from the source qualifies every symbol; top-level statements are no
// symbols and generic constraints no parents (csharp_source.hpp).

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::csharp {

extern const SymbolRules SYMBOL_RULES;

}  // namespace talmeq_ostrel::lang::csharp
