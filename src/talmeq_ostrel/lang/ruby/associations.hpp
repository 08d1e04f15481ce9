#pragma once
// Rails' associations name their model by inflection: `has_many :entries` uses the class Entry,
// `belongs_to :account` the class Account, without the source writing either name.

#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::lang::ruby {

// One class name per association declared in `text` (a whole Ruby file), in order: the
// camelized singular of the name of `has_many :entries` and `has_and_belongs_to_many :tags`
// ("Entry", "Tag"), the camelized name of `has_one :profile` and `belongs_to :family_member`
// ("Profile", "FamilyMember"). An association given its class (`class_name: "Import::Row"`)
// names that class in its string as well.
std::vector<std::string> association_uses(std::string_view text);

}  // namespace talmeq_ostrel::lang::ruby
