#pragma once
// The symbols of Kotlin: qualified by the file's package, the enclosing types and the name
// (`com.x.data.Repo.load`), scoped as Java's are (the package, which ctags puts before every
// scope, left out); the visibility each declaration writes and the supertypes of classes,
// interfaces and objects read from the source (kotlin_source.hpp). A file holding a name in
// backticks (backtick_names.hpp) or an annotated function type goes to ctags as a plain copy,
// since ctags' Kotlin parser misreads both.

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::kotlin {

extern const SymbolRules SYMBOL_RULES;

}  // namespace talmeq_ostrel::lang::kotlin
