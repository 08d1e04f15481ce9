#pragma once
// What PHP source says that ctags 5.9 misses or misreads: enums (with their cases and methods),
// whatever follows an attribute (`#[SensitiveParameter] $token`), which its parser takes for a
// comment, and traits, which it reports as interfaces.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::php_source {

// The text ctags reads in place of `text`: each attribute blanked (its newlines kept), each enum
// declared as a class of the same name and each of its cases as a constant, so lines stay where
// they were; nullopt when `text` holds no attribute and no enum.
std::optional<std::string> plain_copy(std::string_view text);

// A type declaration ctags misses or mis-kinds: its name, 1-based line and kind ("enum", "trait").
struct Declaration {
  std::string name;
  int line = 0;
  std::string kind;
};

// The enums and traits `text` declares, in line order.
std::vector<Declaration> declarations(std::string_view text);

// Gives the symbols declared by `declarations` their kind, and the members of each (the symbols
// scoped to it, ctags' scope being the namespace and the name joined by "\") its kind as their
// scope kind.
void set_kinds(std::vector<ctags::Symbol>& symbols, const std::vector<Declaration>& declarations);

}  // namespace talmeq_ostrel::php_source
