#pragma once
// Java's and Kotlin's comments and strings: // and /* */ comments, text blocks (""") over
// several lines.

#include "talmeq_ostrel/text/codelines.hpp"

namespace talmeq_ostrel::lang::java {

inline const codelines::Syntax SYNTAX{"//", true, {"\"\"\""}};

}  // namespace talmeq_ostrel::lang::java
