#pragma once
// TypeScript read with the tree-sitter grammars of tree-sitter-typescript (TypeScript and TSX),
// for the code ctags is not handed: the script blocks of single-file components. Plain JavaScript
// is read with them too (TypeScript's syntax holds it). Definitions: functions (and constants
// bound to an arrow function or function expression), classes, interfaces, type aliases, enums,
// methods, fields, constants and variables.

#include "talmeq_ostrel/lang/common/grammar.hpp"

namespace talmeq_ostrel::lang::typescript {

extern const Grammar TYPESCRIPT_GRAMMAR;
extern const Grammar TSX_GRAMMAR;

}  // namespace talmeq_ostrel::lang::typescript
