/*
 * Picks bare, double-quoted or single-quoted output by scanning each byte against fixed character
 * sets; both public functions fall back to the same single_quoted form.
 */
#include "plovet/base/shellquote.hpp"

namespace plovet::base {

namespace {

bool is_safe_byte(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // A byte above 0x7F is never in this set, so any value with UTF-8 in it gets quoted.
  return std::string_view("_-./:=@%+,").find(c) != std::string_view::npos;
}

bool is_special_in_double_quotes(char c) {
  return std::string_view("\"\\$`!\n").find(c) != std::string_view::npos;
}

std::string single_quoted(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

}  // namespace

bool is_shell_safe(std::string_view value) {
  // Empty counts as unsafe so that shell_quote yields '' rather than no word at all.
  if (value.empty()) return false;
  for (char c : value)
    if (!is_safe_byte(c)) return false;
  return true;
}

std::string shell_quote(std::string_view value) {
  if (is_shell_safe(value)) return std::string(value);
  return single_quoted(value);
}

std::string shell_quote_double(std::string_view value) {
  for (char c : value)
    if (is_special_in_double_quotes(c)) return single_quoted(value);
  return "\"" + std::string(value) + "\"";
}

}  // namespace plovet::base
