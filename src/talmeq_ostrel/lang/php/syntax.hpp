#pragma once
// PHP's comments for the line-based readers: // and /* */ comments (a "#" comment is read as code,
// since "#[" opens an attribute).

#include "talmeq_ostrel/text/codelines.hpp"

namespace talmeq_ostrel::lang::php {

inline const codelines::Syntax SYNTAX{"//", true, {}};

}  // namespace talmeq_ostrel::lang::php
