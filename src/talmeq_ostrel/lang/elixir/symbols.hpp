#pragma once
// Elixir symbol rules: a module is named by its own full name (`Hexpm.Accounts.User`, a nested
// module joined to its parent's), which is also its qualified name, and spans the lines up to its
// `end`; a function, a macro or an ExUnit test belongs to the innermost module that holds it
// (`Hexpm.Accounts.User.valid?`); a test is a function that spans its block, so calls in it are
// charged to it; the behaviours, the modules a module `use`s and the protocol an implementation
// implements are its parents.

#include <vector>

#include "talmeq_ostrel/lang/common/symbols.hpp"
#include "talmeq_ostrel/lang/elixir/blocks.hpp"

namespace talmeq_ostrel::lang::elixir {

// Replaces the modules of `symbols` by those of `blocks` and puts every other symbol in the
// module of `blocks` that holds it, with the end of its block when it has one.
void place_symbols(std::vector<ctags::Symbol>& symbols, const std::vector<Block>& blocks,
                   const Aliases& aliases);

extern const SymbolRules SYMBOL_RULES;

}  // namespace talmeq_ostrel::lang::elixir
