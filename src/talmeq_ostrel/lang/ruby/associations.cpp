// The classes Rails' associations name by inflection.

#include "talmeq_ostrel/lang/ruby/associations.hpp"

#include "talmeq_ostrel/lang/common/inflection.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::ruby {

namespace {

struct Macro {
  std::string_view word;
  bool many;  // names a collection: its class is the singular
};

constexpr Macro kMacros[] = {{"has_many", true},
                             {"has_and_belongs_to_many", true},
                             {"has_one", false},
                             {"belongs_to", false}};

// The association name after a macro's word: "(:entries, ...)" or " :entries" -> "entries";
// "" when a symbol does not follow.
std::string_view symbol_after(std::string_view rest) {
  if (rest.empty() || (rest[0] != ' ' && rest[0] != '\t' && rest[0] != '(')) return {};
  rest = strings::trim_front(rest.substr(1));
  if (!rest.starts_with(":")) return {};
  return tokens::leading_identifier(rest.substr(1));
}

}  // namespace

std::vector<std::string> association_uses(std::string_view text) {
  std::vector<std::string> names;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = strings::trim_front(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    for (const Macro& macro : kMacros) {
      if (!line.starts_with(macro.word)) continue;
      std::string_view name = symbol_after(line.substr(macro.word.size()));
      if (!name.empty())
        names.push_back(
            strings::camel_case(macro.many ? inflection::singular(name) : std::string(name)));
    }
  }
  return names;
}

}  // namespace talmeq_ostrel::lang::ruby
