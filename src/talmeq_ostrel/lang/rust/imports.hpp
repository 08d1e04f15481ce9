#pragma once
// Rust imports: `use` trees and `mod` declarations, resolved by the module file rules within the
// crates of the tree's Cargo.toml files (rust_crates).

#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"
#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::rust {

// The imports of a Rust file: each path of a `use` tree its own import (a tree may run over
// several lines), a single used name written "::name" (a crate), a `mod name;` declaration the
// name. A tree whose braces have not closed after 1000 lines, or before the next `use`, `mod` or
// `pub` statement, is dropped and the lines after it are read as usual.
std::vector<Import> read_imports(std::string_view text);

// The aliases of the `use` trees of `text`: "use crate::a::{A as B};" -> B -> crate::a::A.
Aliases import_aliases(std::string_view text);

extern const ImportRules IMPORT_RULES;

}  // namespace talmeq_ostrel::lang::rust
