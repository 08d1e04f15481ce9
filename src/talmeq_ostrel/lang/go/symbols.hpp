#pragma once
// The symbols of Go: qualified by the file's dotted path (which stands for the package), then
// the scope without its package part; a package by its own name.

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::go {

extern const SymbolRules SYMBOL_RULES;

}  // namespace talmeq_ostrel::lang::go
