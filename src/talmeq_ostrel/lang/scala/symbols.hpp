#pragma once
// Scala's symbol rules: names qualified by the file's package (its clauses joined), the enclosing
// types and the name (`shop.model.Item`), as the JVM languages' are; a parent named through an
// import alias (`import a.b.{Base => B}`) is the type imported.

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::scala {

extern const SymbolRules SYMBOL_RULES;

}  // namespace talmeq_ostrel::lang::scala
