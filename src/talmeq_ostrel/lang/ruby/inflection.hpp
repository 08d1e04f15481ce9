#pragma once
// Rails' inflector for plain English words: the plural and singular forms of a name and the
// constant a snake_case name stands for (strings::camel_case), as routes and associations use
// them.

#include <string>
#include <string_view>

namespace talmeq_ostrel::lang::ruby {

// The singular of a plural name: "entries" -> "entry", "addresses" -> "address", "boxes" -> "box",
// "statuses" -> "status", "people" -> "person", "accounts" -> "account"; a name that ends in
// no "s" ("data") stays as it is.
std::string singular(std::string_view name);

// The plural of a name: "key" -> "keys", "entry" -> "entries", "class" -> "classes", "status" ->
// "statuses"; a name already ending in "s" ("preferences", "settings") stays as it is.
std::string plural(std::string_view name);

}  // namespace talmeq_ostrel::lang::ruby
