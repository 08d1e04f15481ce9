// Helpers of the line-based import readers.

#include "talmeq_ostrel/lang/common/import_lines.hpp"

#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::lang {

std::string_view trim_statement(std::string_view s) {
  // Only the back trims ";" and "\r", so "import x;\r" becomes "import x".
  return strings::trim_back(strings::trim_front(s), " \t\r;");
}

bool starts_word(std::string_view line, std::string_view word) {
  // The word must be followed by the line's end, a space or a tab, so "import" matches "import x"
  // but not "importlib".
  return line.starts_with(word) &&
         (line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t');
}

std::optional<std::string> quoted(std::string_view line, size_t from) {
  size_t open = line.find_first_of("'\"`", from);
  if (open == std::string_view::npos) return std::nullopt;
  // The closing quote is the next one of the same kind as the opening quote, so 'a"b' gives a"b.
  size_t close = line.find(line[open], open + 1);
  // An empty pair such as '' gives nullopt, the same as no quote at all.
  if (close == std::string_view::npos || close == open + 1) return std::nullopt;
  return std::string(line.substr(open + 1, close - open - 1));
}

std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> items;
  // The alias of each item is dropped.
  for (auto& item : split_aliased_list(text)) items.push_back(std::move(item.name));
  return items;
}

std::vector<ListItem> split_aliased_list(std::string_view text) {
  std::vector<ListItem> items;
  for (const auto& piece : plovet::base::split(text, ",")) {
    std::string_view item = trim_statement(piece), alias;
    // The alias is cut at " as " with its spaces, so "a.b as c" gives "a.b" and "c", while a name
    // like "alias" is not cut.
    if (size_t as = item.find(" as "); as != std::string_view::npos) {
      alias = trim_statement(item.substr(as + 4));
      item = trim_statement(item.substr(0, as));
    }
    // A piece left empty by ",," or a trailing comma is dropped, and an item with no alias keeps
    // alias "".
    if (!item.empty()) items.push_back({std::string(item), std::string(alias)});
  }
  return items;
}

}  // namespace talmeq_ostrel::lang
