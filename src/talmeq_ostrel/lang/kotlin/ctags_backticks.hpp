#pragma once
// Kotlin names in backticks (fun `adds two numbers`()): the Kotlin parser of universal-ctags 5.9
// reads them into names with control characters or the file's path, and loses its way for the
// rest of the file (tags dropped, scopes lost), differently from run to run. So a Kotlin file
// that holds a backtick goes to ctags as a copy in which each name in backticks is an identifier
// of the same length ("_adds_two_numbers_"), and the names are put back from the file's lines.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "talmeq_ostrel/index/ctags.hpp"

namespace talmeq_ostrel::ctags {

namespace fs = std::filesystem;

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

// The plain copies of one batch's Kotlin files that hold a backtick, in a temporary folder that
// goes with the object. A file that cannot be copied is listed as it is.
class PlainCopies {
 public:
  // `names`: the batch's relative paths; `languages`: path -> language of the language table.
  PlainCopies(const fs::path& root, const std::vector<std::string>& names,
              const std::unordered_map<std::string, std::string>& languages);
  ~PlainCopies();
  PlainCopies(const PlainCopies&) = delete;
  PlainCopies& operator=(const PlainCopies&) = delete;

  // The line of ctags' file list for `name`: the copy's absolute path, or "./name" (ctags takes a
  // listed name that starts with "-" as an option).
  std::string entry(const std::string& name) const;
  // The relative path a path of ctags' output stands for.
  std::string file_of(const std::string& ctags_path) const;
  // The original content of `name` when ctags read a copy of it, else nullptr.
  const std::string* original_text(const std::string& name) const;

 private:
  struct Copy {
    std::string path;  // the copy's absolute path
    std::string text;  // the original content
  };
  fs::path folder_;
  std::unordered_map<std::string, Copy> by_name_;
  std::unordered_map<std::string, std::string> name_of_copy_;
};

}  // namespace talmeq_ostrel::ctags
