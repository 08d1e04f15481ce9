// PHP's and Laravel's discovery conventions.

#include "talmeq_ostrel/lang/php/discovery.hpp"

#include <cctype>

#include "talmeq_ostrel/lang/common/built_names.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::php {

namespace {

// Folders whose every class Laravel finds and runs.
constexpr std::string_view kRunFolders[] = {"app/Console/Commands/", "app/Listeners/",
                                            "database/seeders/", "database/seeds/"};

// Adds the getter of the older accessor form: camel_case turns "song_title" into "SongTitle",
// giving "getSongTitleAttribute". A one-word attribute such as "name" stops after that getter,
// with only "getNameAttribute".
void add_accessors(std::string_view attribute, std::vector<std::string>& names) {
  std::string name = strings::camel_case(attribute);
  if (name.empty()) return;
  names.push_back("get" + name + "Attribute");
  if (attribute.find('_') == std::string_view::npos) return;
  // Only the first letter is lowered, so "SongTitle" becomes "songTitle", the method name of the
  // newer Attribute form.
  name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  names.push_back(std::move(name));
}

}  // namespace

bool discovered(const Candidate& candidate) {
  // A method is judged by its prefix alone, whatever its class or file; a class needs a run folder
  // or the Policy rule below.
  if (candidate.kind == "method") return candidate.name.starts_with("__");
  if (candidate.kind != "class") return false;
  for (std::string_view folder : kRunFolders)
    if (in_folder(candidate.path, folder)) return true;
  return candidate.name.ends_with("Policy") && in_folder(candidate.path, "app/Policies/");
}

std::vector<std::string> accessor_uses(std::string_view text) {
  std::vector<std::string> names;
  // Each search resumes two characters past the previous "->", so every arrow in the text is
  // visited once and in order.
  for (size_t at = text.find("->"); at != std::string_view::npos; at = text.find("->", at + 2)) {
    std::string_view attribute = tokens::leading_identifier(text.substr(at + 2));
    // Only lower-case property names are taken as attributes, so "$x->Foo" and "$x->_foo" are
    // skipped.
    if (attribute.empty() || !std::islower(static_cast<unsigned char>(attribute[0]))) continue;
    std::string_view after = strings::trim_front(text.substr(at + 2 + attribute.size()));
    if (after.starts_with("(")) continue;  // a method call
    add_accessors(attribute, names);
  }
  return names;
}

std::vector<std::string> own_namespace_uses(std::string_view text) {
  constexpr std::string_view kOwn = "__NAMESPACE__";
  bool builds = false;
  // Stops at the first "__NAMESPACE__ ." that is followed by a quoted escaped backslash. A file
  // that only mentions __NAMESPACE__ leaves builds false and returns nothing.
  for (size_t at = text.find(kOwn); !builds && at != std::string_view::npos;
       at = text.find(kOwn, at + 1)) {
    std::string_view rest = strings::trim_front(text.substr(at + kOwn.size()));
    if (!rest.starts_with(".")) continue;
    rest = strings::trim_front(rest.substr(1));
    builds = rest.starts_with("'\\\\'") || rest.starts_with("\"\\\\\"");
  }
  if (!builds) return {};
  for (size_t at = text.find("namespace "); at != std::string_view::npos;
       at = text.find("namespace ", at + 1)) {
    // Only a "namespace " at the start of the text or of a line counts; indented text and words
    // ending in "namespace" are skipped.
    if (at > 0 && text[at - 1] != '\n') continue;
    std::string_view name = text.substr(at + 10);
    name = strings::trim(name.substr(0, name.find_first_of(";{\n")), " \t\r");
    // The first declared namespace wins: "namespace App\Tools;" gives "App\Tools\" followed by
    // BEGINNING_MARK.
    if (!name.empty()) return {std::string(name) + "\\" + BEGINNING_MARK};
  }
  return {};
}

}  // namespace talmeq_ostrel::lang::php
