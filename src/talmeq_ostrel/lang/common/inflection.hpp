#pragma once
// The English inflector that web frameworks name things by: the plural and singular of a word as
// Rails' and Laravel's inflectors give them (irregular words, words without a plural, and the
// suffix rules both ship), for Rails' associations and resources and Laravel's resource
// parameters. A word in snake case or with hyphens is inflected by its last part
// ("playlist-folders" -> "playlist-folder"). Words are taken in lower case.

#include <string>
#include <string_view>

namespace talmeq_ostrel::lang::inflection {

// The singular of `word`: "entries" -> "entry", "addresses" -> "address", "boxes" -> "box",
// "shelves" -> "shelf", "heroes" -> "hero", "viruses" -> "virus", "people" -> "person",
// "series" -> "series", "accounts" -> "account"; a word already singular stays as it is.
std::string singular(std::string_view word);

// The plural of `word`: "key" -> "keys", "entry" -> "entries", "class" -> "classes", "status" ->
// "statuses", "shelf" -> "shelves", "person" -> "people"; a word already ending in "s"
// ("preferences", "settings") stays as it is.
std::string plural(std::string_view word);

}  // namespace talmeq_ostrel::lang::inflection
