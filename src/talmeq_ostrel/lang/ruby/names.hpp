#pragma once
// Ruby's names: methods end in "?", "!" or "=" ("linked?", "save!", "name=") and are called
// without parentheses.

#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::ruby {

inline constexpr tokens::Dialect IDENTIFIERS{"?!=", true};

}  // namespace talmeq_ostrel::lang::ruby
