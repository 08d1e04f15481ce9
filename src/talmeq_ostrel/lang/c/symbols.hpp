#pragma once
// The symbols of C and C++: qualified as C++ writes them, the scopes (namespaces, types) and the
// name joined by "::" (`app::Engine::start`), the row's namespace separator; a query may also name
// one with "." in place of "::" (`app.Engine.start`), the form the other languages take.

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::c {

extern const SymbolRules SYMBOL_RULES;

}  // namespace talmeq_ostrel::lang::c
