#pragma once
// Names in backticks (fun `adds two numbers`()): a parser of universal-ctags 5.9 that misreads
// them (Kotlin's: names with control characters or the file's path, and the rest of the file
// lost) is given a copy in which each name in backticks is an identifier of the same length
// ("_adds_two_numbers_"; SymbolRules::plain_copy), and the names are put back from the file's
// lines. A garbled name of any file is mended the same way.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::ctags {

// `text` with each name in backticks (a pair of backticks on one line) made an identifier of
// the same length in bytes: the backticks and every byte that is not a letter, digit or "_"
// become "_". Line and column numbers stay what they were.
std::string plain_backticks(std::string_view text);

// Whether ctags garbled the name of `tag` of the file `path` (the relative path, without "./"):
// it is empty, holds a control character or is the file's path.
bool garbled(const Tag& tag, std::string_view path);

// Puts back the names of `tags` of the file `path` whose original content is `text`: a name
// that is the plain form of a name in backticks on its line becomes that name; a garbled name
// becomes the name between the first two backticks of its line, or "" (the tag is then left out)
// when its line shows none. Other names are left alone.
void mend_names(std::vector<Tag>& tags, std::string_view path, std::string_view text);

}  // namespace talmeq_ostrel::ctags
