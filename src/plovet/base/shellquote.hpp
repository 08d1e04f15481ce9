#pragma once
// Quoting of values that are put into command lines printed for a POSIX shell. Values made only of
// ordinary characters print unchanged, so everyday command lines stay as they are; anything else
// is single-quoted so that the shell reads it back as exactly one word, with nothing expanded.

#include <string>
#include <string_view>

namespace plovet::base {

// True when `value` is not empty and every byte of it is an ASCII letter, an ASCII digit or one of
// `_-./:=@%+,`: such a value needs no quoting anywhere in a shell word.
bool is_shell_safe(std::string_view value);

// `value` as one shell word: unchanged when is_shell_safe, '' when empty, otherwise wrapped in
// single quotes with each single quote written as '\''. Never throws.
std::string shell_quote(std::string_view value);

// `value` for a place where the command line puts it in double quotes: "value" when nothing in it
// is special inside double quotes (no `"`, `\`, `$`, backtick, `!` or line feed), otherwise the
// single-quoted form of shell_quote instead. Never throws.
std::string shell_quote_double(std::string_view value);

}  // namespace plovet::base
