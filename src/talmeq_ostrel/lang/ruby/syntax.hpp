#pragma once
// Ruby's comments and strings: "#" comments; strings over several lines (heredocs) are not told
// apart.

#include "talmeq_ostrel/text/codelines.hpp"

namespace talmeq_ostrel::lang::ruby {

inline const codelines::Syntax SYNTAX{"#", false, {}};

}  // namespace talmeq_ostrel::lang::ruby
