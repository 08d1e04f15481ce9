#pragma once
// Byte-wise text helpers: ASCII case folding and joining. For case and lengths in Unicode terms,
// see unicode.hpp.

#include <string>
#include <string_view>
#include <vector>

namespace plovet::base {

// `c` lower-cased when it is an ASCII capital letter, else unchanged.
char ascii_lower(char c);
// `text` with its ASCII capital letters lower-cased; every other byte (UTF-8 included) unchanged.
std::string ascii_lower(std::string_view text);

// The items joined by `separator` ("" for no items). Never throws but for allocation.
std::string join(const std::vector<std::string>& items, std::string_view separator);

}  // namespace plovet::base
