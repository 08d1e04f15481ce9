#pragma once
// The placeholder names ctags gives what has no name (JavaScript's AnonymousFunction<hex>, C's
// __anon<hex> for an unnamed struct): such tags are no symbols, and what they hold belongs to
// the enclosing named symbol. They are left out of every file's symbols, whatever its language.

#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::ctags {

// Whether `name` is one of ctags' placeholder names: a known prefix followed by hex digits only.
bool is_placeholder_name(std::string_view name);

// Whether any of `tags` is a placeholder or scoped by one.
bool holds_placeholders(const std::vector<Tag>& tags);

// `tags` without the placeholder tags; the scope of every other tag loses its placeholder parts
// (so it names the enclosing named symbol), and its scope kind becomes that symbol's kind ("" at
// top level).
std::vector<Tag> without_placeholders(const std::vector<Tag>& tags);

}  // namespace talmeq_ostrel::ctags
