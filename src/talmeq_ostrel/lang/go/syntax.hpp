#pragma once
// Go's comments and strings: // and /* */ comments, raw strings (backticks) over several lines.

#include "talmeq_ostrel/text/codelines.hpp"

namespace talmeq_ostrel::lang::go {

inline const codelines::Syntax SYNTAX{"//", true, {"`"}};

}  // namespace talmeq_ostrel::lang::go
