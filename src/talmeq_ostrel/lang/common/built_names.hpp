#pragma once
// Names a program builds at run time from a beginning it writes in a string: `getattr(self,
// f"eval_{op}")`, `"handle_" + kind`, `'App\\Tools\\' . $name`. Each such beginning is a use of
// every name that starts with it, which the name-based tools count as a name holding a "*".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::lang {

// What stands for the part a name is built from at run time: "eval_*" stands for every name
// starting with "eval_", "get_*_color" for every name starting with "get_" and ending in
// "_color".
inline constexpr char BEGINNING_MARK = '*';

// The names the string literals of `text` (a whole file) build, one per literal, each written as
// its beginning, BEGINNING_MARK and its ending (often none):
// - a literal that starts with an identifier ending in "_" (of three characters or more) right
//   before an interpolation (`f"eval_{op}"`, `` `on_${e}` ``, `"on_#{e}"`, `"on_$e"`,
//   `"on_%s"`, `"on_{}"`), or that is such an identifier alone and is joined to more with `+`
//   or `.` (`"handle_" + kind`): "eval_*", "on_*", "handle_*"; the identifier that ends the
//   literal after a braced interpolation is the ending (`f"get_{field}_color"`: "get_*_color");
// - a literal that is a namespace ending in "\" (`'App\\Ai\\Tools\\'`, its backslashes
//   unescaped): "App\Ai\Tools\*", which stands for the names directly in that namespace; a
//   root namespace alone (`'App\\'`) only when it is joined to more with `.`, since as an
//   argument (`str_replace('App\\', '', $class)`) it takes a name apart rather than builds one.
std::vector<std::string> name_beginnings(std::string_view text);

// A name built at run time, as name_beginnings writes it: what it starts and what it ends with.
struct BuiltName {
  std::string beginning, ending;

  // The built name written `text` ("get_*_color" -> "get_", "_color"); nullopt when `text` holds
  // no BEGINNING_MARK (a name written out).
  static std::optional<BuiltName> of(std::string_view text);

  // Whether the name built at run time may be `name` (a plain or a qualified name): it starts
  // with the beginning and ends with the ending, which do not overlap in it. A namespace
  // ("App\Tools\*") is only the names directly in it: "App\Tools\Ping", not
  // "App\Tools\Play\Album" nor a member "App\Tools\Ping::run".
  bool may_be(std::string_view name) const;

  // Whether the name built at run time may name the symbol `name` whose qualified name is `fqn`.
  bool may_name(std::string_view name, std::string_view fqn) const {
    return may_be(name) || may_be(fqn);
  }
};

}  // namespace talmeq_ostrel::lang
