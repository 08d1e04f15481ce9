/*
 * Lower-cases ASCII capitals by a fixed offset and joins strings through fmt::join.
 */
#include "plovet/base/strings.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace plovet::base {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  // The items go in as arguments, not as format text, so braces in them print literally.
  return fmt::format("{}", fmt::join(items, separator));
}

}  // namespace plovet::base
