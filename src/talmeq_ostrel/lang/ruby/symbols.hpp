#pragma once
// Ruby symbol rules: qualified names in Ruby's form (`Account::Syncer`, members joined by ".":
// `Account::Syncer.perform`), and the modules a class or module mixes in (include, extend,
// prepend), read from the source and added to its parents after the superclass, so the type
// hierarchy holds them.

#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::ruby {

// A module mixed in: the 1-based line of its `include`, `extend` or `prepend`, and its name as
// written ("Syncable", "ActiveSupport::Concern").
struct Mixin {
  int line = 0;
  std::string name;
};

// The mixins of `text`, in line order: each constant named by a line that starts with include,
// extend or prepend (with or without parentheses, several separated by commas); lines in
// comments, and arguments that are no constant (`extend self`), give none.
std::vector<Mixin> read_mixins(std::string_view text);

// Adds each mixin to the parents of the innermost class or module of `symbols` whose lines hold
// its line; a mixin outside every class and module is dropped.
void add_mixins(std::vector<ctags::Symbol>& symbols, const std::vector<Mixin>& mixins);

extern const SymbolRules SYMBOL_RULES;

}  // namespace talmeq_ostrel::lang::ruby
