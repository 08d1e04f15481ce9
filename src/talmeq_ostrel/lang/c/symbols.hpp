#pragma once
// The symbols of C and C++: qualified by their scopes joined with "::".

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::c {

extern const SymbolRules SYMBOL_RULES;

}  // namespace talmeq_ostrel::lang::c
