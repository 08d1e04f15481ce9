// The controller names of the Stimulus identifiers a view writes.

#include "talmeq_ostrel/lang/typescript/stimulus.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::typescript {

namespace {

constexpr std::string_view kKey = "controller";
constexpr size_t kLongestValue = 500;

// The quoted value assigned to the key that ends right before `rest` (`="x"`, `: "x"`,
// `" => "x"`); nullopt when no quoted value follows.
std::optional<std::string_view> assigned_value(std::string_view rest) {
  if (rest.starts_with("\"") || rest.starts_with("'")) rest.remove_prefix(1);  // a quoted key
  rest = strings::trim_front(rest);
  if (rest.starts_with("=>")) {
    rest.remove_prefix(2);
  } else if (rest.starts_with("=") || rest.starts_with(":")) {
    rest.remove_prefix(1);
  } else {
    return std::nullopt;
  }
  rest = strings::trim_front(rest);
  if (rest.empty() || std::string_view("\"'`").find(rest[0]) == std::string_view::npos)
    return std::nullopt;
  size_t close = rest.find(rest[0], 1);
  if (close == std::string_view::npos || close > kLongestValue) return std::nullopt;
  return rest.substr(1, close - 1);
}

// A byte of a Stimulus identifier: an identifier's, or the "-" that joins its words
// ("rule--conditions", "user-menu"), which no language's identifier holds.
bool stimulus_byte(char c) { return c == '-' || tokens::identifier_byte(c); }

// The controller name of one identifier ("rule--conditions" -> "conditions_controller"); "" when
// it is no identifier.
std::string controller_name(std::string_view identifier) {
  size_t last = identifier.rfind("--");
  std::string_view part = last == std::string_view::npos ? identifier : identifier.substr(last + 2);
  if (part.empty() || !std::isalpha(static_cast<unsigned char>(part[0]))) return "";
  std::string name;
  for (char c : part) {
    if (!stimulus_byte(c)) return "";
    name += c == '-' ? '_' : c;
  }
  return name + "_controller";
}

// The controller names of the action descriptors of `text` ("click->rule--conditions#remove",
// "DS--dialog#close"): the identifier before a "#" that a method name follows, when "->" comes
// before it or it holds "--" (which sets it apart from a route's "users#index").
void action_uses(std::string_view text, std::vector<std::string>& names) {
  for (size_t hash = text.find('#'); hash != std::string_view::npos;
       hash = text.find('#', hash + 1)) {
    if (hash + 1 >= text.size() || !std::isalpha(static_cast<unsigned char>(text[hash + 1])))
      continue;
    size_t start = hash;
    while (start > 0 && stimulus_byte(text[start - 1])) --start;
    std::string_view identifier = text.substr(start, hash - start);
    bool after_event = text.substr(0, start).ends_with("->");
    if (!after_event && identifier.find("--") == std::string_view::npos) continue;
    if (std::string name = controller_name(identifier); !name.empty())
      names.push_back(std::move(name));
  }
}

}  // namespace

std::vector<std::string> stimulus_uses(std::string_view text) {
  std::vector<std::string> names;
  action_uses(text, names);
  for (size_t at = text.find(kKey); at != std::string_view::npos; at = text.find(kKey, at + 1)) {
    if (at > 0 && tokens::identifier_byte(text[at - 1])) continue;
    auto value = assigned_value(text.substr(at + kKey.size()));
    if (!value) continue;
    for (std::string_view rest = *value; !rest.empty();) {
      rest = strings::trim_front(rest, " \t\r\n");
      size_t end = std::min(rest.find_first_of(" \t\r\n"), rest.size());
      if (std::string name = controller_name(rest.substr(0, end)); !name.empty())
        names.push_back(std::move(name));
      rest.remove_prefix(end);
    }
  }
  return names;
}

}  // namespace talmeq_ostrel::lang::typescript
