#pragma once
// Ruby's names: methods end in "?", "!" or "=" ("linked?", "save!", "name=") and are called
// without parentheses; constants are nested in classes and modules with "::" (`Account::Syncer`).

#include <string_view>

#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::ruby {

inline constexpr tokens::Dialect IDENTIFIERS{"?!=", true};

// What joins a class or module to the namespace it is nested in, and a constant to its owner.
inline constexpr std::string_view NAMESPACE_SEPARATOR = "::";

}  // namespace talmeq_ostrel::lang::ruby
