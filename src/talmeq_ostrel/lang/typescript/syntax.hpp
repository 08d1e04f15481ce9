#pragma once
// JavaScript's and TypeScript's comments and strings: // and /* */ comments, template literals
// (backticks, with ${...} substitutions) over several lines, regular expression literals.

#include "talmeq_ostrel/text/codelines.hpp"

namespace talmeq_ostrel::lang::typescript {

inline const codelines::Syntax SYNTAX{"//", true, {"`"}, true};

}  // namespace talmeq_ostrel::lang::typescript
