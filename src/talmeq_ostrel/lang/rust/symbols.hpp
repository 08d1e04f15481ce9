#pragma once
// The symbols of Rust: the trait of each `impl Trait for Type` is read from the source while
// scanning and given to the impl block as its parent (rust_impls.hpp).

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::rust {

extern const SymbolRules SYMBOL_RULES;

}  // namespace talmeq_ostrel::lang::rust
