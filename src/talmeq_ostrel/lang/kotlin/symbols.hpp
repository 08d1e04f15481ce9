#pragma once
// The symbols of Kotlin: qualified as in Java; a file holding a name in backticks goes to ctags
// as a plain copy (backtick_names.hpp), since ctags' Kotlin parser misreads such names.

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::kotlin {

extern const SymbolRules SYMBOL_RULES;

}  // namespace talmeq_ostrel::lang::kotlin
