#pragma once
// The symbols of Java and Scala: qualified by the file's package;
// a package by its own name. Java records are read as classes with their components as fields.

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::java {

extern const SymbolRules SYMBOL_RULES;

// The qualified name of a symbol of Java or Scala: the package, the scope and the name.
std::string qualified_name(const ctags::Symbol& s, const NameContext& context);

}  // namespace talmeq_ostrel::lang::java
