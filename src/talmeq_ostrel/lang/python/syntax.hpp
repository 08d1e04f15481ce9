#pragma once
// Python's comments and strings: "#" comments, triple-quoted strings over several lines.

#include "talmeq_ostrel/text/codelines.hpp"

namespace talmeq_ostrel::lang::python {

inline const codelines::Syntax SYNTAX{"#", false, {"\"\"\"", "'''"}};

}  // namespace talmeq_ostrel::lang::python
