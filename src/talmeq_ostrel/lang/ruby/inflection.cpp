// Rails' inflector for plain English words.

#include "talmeq_ostrel/lang/ruby/inflection.hpp"

namespace talmeq_ostrel::lang::ruby {

namespace {

// Only a, e, i, o and u count as vowels; y does not.
bool vowel(char c) { return std::string_view("aeiou").find(c) != std::string_view::npos; }

std::string without(std::string_view name, size_t cut) {
  return std::string(name.substr(0, name.size() - cut));
}

}  // namespace

std::string singular(std::string_view name) {
  if (name == "people") return "person";
  // "entries" (7 letters, with r before "ies") gives "entry". A name of four letters or fewer, or
  // one with a vowel before "ies", falls through to dropping the "s", so "ties" gives "tie".
  if (name.ends_with("ies") && name.size() > 4 && !vowel(name[name.size() - 4]))
    return without(name, 3) + "y";
  for (std::string_view end :
       {"sses", "xes", "zes", "ches", "shes", "statuses", "aliases", "buses"})
    if (name.ends_with(end)) return without(name, 2);
  if (name.ends_with("ss") || name.ends_with("us")) return std::string(name);
  if (name.ends_with("s")) return without(name, 1);
  return std::string(name);
}

std::string plural(std::string_view name) {
  // "entry" gives "entries", but a vowel before the y keeps it: "key" gives "keys".
  if (name.size() >= 2 && name.ends_with("y") && !vowel(name[name.size() - 2]))
    return without(name, 1) + "ies";
  for (std::string_view end : {"ss", "x", "z", "ch", "sh", "status", "alias", "bus"})
    if (name.ends_with(end)) return std::string(name) + "es";
  if (name.ends_with("s")) return std::string(name);
  return std::string(name) + "s";
}

}  // namespace talmeq_ostrel::lang::ruby
