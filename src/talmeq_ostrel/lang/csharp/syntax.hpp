#pragma once
// C#'s comments: // and /* */; no string the line readers follow over several lines.

#include "talmeq_ostrel/text/codelines.hpp"

namespace talmeq_ostrel::lang::csharp {

inline const codelines::Syntax SYNTAX{"//", true, {}};

}  // namespace talmeq_ostrel::lang::csharp
