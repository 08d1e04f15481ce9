#pragma once
// Elixir's comments and strings: "#" comments; heredocs (""" and ''') run over several lines.

#include "talmeq_ostrel/text/codelines.hpp"

namespace talmeq_ostrel::lang::elixir {

inline const codelines::Syntax SYNTAX{"#", false, {"\"\"\"", "'''"}};

}  // namespace talmeq_ostrel::lang::elixir
