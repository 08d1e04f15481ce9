#pragma once
// The symbols of PHP: qualified in PHP's own form (`App\Models\Song`, a member
// `App\Models\Song.casts`), `use` lines no symbols (they are imports), and what ctags 5.9 misses
// read from the source (php_source.hpp): enums, code after attributes, traits.

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::php {

extern const SymbolRules SYMBOL_RULES;

}  // namespace talmeq_ostrel::lang::php
