#pragma once
// Elixir's names: functions end in "?" or "!" ("valid?", "fetch!") and are called without
// parentheses as well as with them.

#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::elixir {

inline constexpr tokens::Dialect IDENTIFIERS{"?!", true};

}  // namespace talmeq_ostrel::lang::elixir
