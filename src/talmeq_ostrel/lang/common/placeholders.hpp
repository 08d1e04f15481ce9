#pragma once
// The placeholder names ctags gives what has no name (JavaScript's AnonymousFunction<hex>, C's
// __anon<hex> for an unnamed struct, Kotlin's <lambda>): such tags are no symbols, and what they
// hold belongs to the enclosing named symbol. They are left out of every file's symbols, whatever
// its language. A class without a name at the top level of a file (`export default class extends
// Controller`: JavaScript's AnonymousClass<hex>, the class TypeScript's parser calls "extends")
// takes the file's name instead ("hello_controller" in hello_controller.js); one nested deeper is
// none.

#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::ctags {

// Whether `name` is one of ctags' placeholder names: a known prefix followed by hex digits only,
// or a placeholder written without a number ("<lambda>", "<anonymous>").
bool is_placeholder_name(std::string_view name);

// The name a class without a name takes in the file at `path`: the file's name up to its first
// ".", each character that cannot be in an identifier made "_" ("user-menu.ts" -> "user_menu").
std::string file_class_name(std::string_view path);

// Whether any of `tags` is a placeholder, a class without a name or scoped by one.
bool holds_placeholders(const std::vector<Tag>& tags);

// `tags` without the placeholder tags; the scope of every other tag loses its placeholder parts
// (so it names the enclosing named symbol), and its scope kind becomes that symbol's kind ("" at
// top level). A class without a name at the top level is kept under file_class_name, and so are
// the scopes of its members.
std::vector<Tag> without_placeholders(const std::vector<Tag>& tags);

}  // namespace talmeq_ostrel::ctags
