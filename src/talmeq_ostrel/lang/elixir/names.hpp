#pragma once
// Elixir's names: functions end in "?" or "!" ("valid?", "fetch!"). A name after "." without
// parentheses is no call: `user.email` reads a field of a struct or map.

#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::elixir {

inline constexpr tokens::Dialect IDENTIFIERS{"?!", false};

}  // namespace talmeq_ostrel::lang::elixir
