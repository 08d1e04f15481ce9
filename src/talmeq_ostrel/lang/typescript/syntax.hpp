#pragma once
// JavaScript's and TypeScript's comments and strings: // and /* */ comments, template literals
// (backticks) over several lines.

#include "talmeq_ostrel/text/codelines.hpp"

namespace talmeq_ostrel::lang::typescript {

inline const codelines::Syntax SYNTAX{"//", true, {"`"}};

}  // namespace talmeq_ostrel::lang::typescript
