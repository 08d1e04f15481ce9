#pragma once
// Rust trait implementations read from the source: `impl Trait for Type` makes Type a child of
// Trait. ctags reports the impl block (kind implementation, named after the type) but not the
// trait it implements.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::rust_impls {

// A trait path of the crate itself (crate::, self::, super::) as its last part ("crate::a::Flag"
// -> "Flag"): the trait is found by name from the implementing type, whose file may import it
// otherwise. Another path as it is.
std::string without_local_path(std::string_view trait);

// Line (1-based) of each `impl ... Trait for Type` header of `text` -> the trait as written
// ("Flag", "fmt::Display", "From<u8>"; a path of the crate itself, "crate::flags::Flag", by its
// last part); negative impls (`impl !Send for X`) are none.
std::unordered_map<int, std::string> trait_impls(std::string_view text);

// Gives each implementation symbol on a line of `impls` the trait of that line as its parent.
void attach(std::vector<ctags::Symbol>& symbols, const std::unordered_map<int, std::string>& impls);

}  // namespace talmeq_ostrel::rust_impls
