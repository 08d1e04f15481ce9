// Small helpers on text: trims and the last part of a name.

#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::strings {

std::string_view trim_front(std::string_view s, std::string_view chars) {
  size_t start = s.find_first_not_of(chars);
  return s.substr(start == std::string_view::npos ? s.size() : start);
}

std::string_view trim_back(std::string_view s, std::string_view chars) {
  size_t last = s.find_last_not_of(chars);
  return s.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::string_view trim(std::string_view s, std::string_view chars) {
  return trim_back(trim_front(s, chars), chars);
}

std::string_view trim_line(std::string_view s) { return trim_back(trim_front(s), " \t\r"); }

std::string_view last_part(std::string_view name, std::string_view separators) {
  size_t cut = name.find_last_of(separators);
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace talmeq_ostrel::strings
