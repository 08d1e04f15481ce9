// Small helpers on text: trims, the last part of a name, camel case.

#include "talmeq_ostrel/text/strings.hpp"

#include <cctype>

namespace talmeq_ostrel::strings {

std::string_view trim_front(std::string_view s, std::string_view chars) {
  // When every byte is in `chars`, the result is an empty view at the end of `s`.
  size_t start = s.find_first_not_of(chars);
  return s.substr(start == std::string_view::npos ? s.size() : start);
}

std::string_view trim_back(std::string_view s, std::string_view chars) {
  // When every byte is in `chars`, npos gives an empty view at the start.
  size_t last = s.find_last_not_of(chars);
  return s.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::string_view trim(std::string_view s, std::string_view chars) {
  return trim_back(trim_front(s, chars), chars);
}

// The front takes off spaces and tabs. The back also takes "\r", so lines from files with CRLF
// line endings lose their carriage return.
std::string_view trim_line(std::string_view s) { return trim_back(trim_front(s), " \t\r"); }

std::string_view last_part(std::string_view name, std::string_view separators) {
  // `separators` is a set of single characters, not a sequence. A name that ends with one gives
  // "".
  size_t cut = name.find_last_of(separators);
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

std::string camel_case(std::string_view snake) {
  std::string out;
  bool word_start = true;
  for (char c : snake) {
    // Underscores, whether leading or repeated, only mark the next character as a word start:
    // "has__x" gives "HasX".
    if (c == '_') {
      word_start = true;
      continue;
    }
    // Only word starts change. Other characters keep their case ("aB_c" gives "ABC"), and toupper
    // leaves digits as they are.
    out += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    word_start = false;
  }
  return out;
}

}  // namespace talmeq_ostrel::strings
