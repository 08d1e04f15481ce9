#pragma once
// Scala's symbols, read with the tree-sitter grammar tree-sitter-scala: classes and case classes,
// objects and package objects (kind "class", whose members are named after them), traits
// ("interface"), enums and their cases, functions, methods, values, type definitions, given
// instances and the package clause. Names are qualified as the JVM languages' are: the file's
// package, the enclosing types, the name (`shop.model.Item`).

#include "talmeq_ostrel/lang/common/grammar.hpp"

namespace talmeq_ostrel::lang::scala {

extern const Grammar GRAMMAR;

}  // namespace talmeq_ostrel::lang::scala
