#pragma once
// Plain copies for ctags: the files of a batch whose language's symbol rules give a plain copy
// (SymbolRules::plain_copy), and those whose names hold a line break, go to ctags as a copy under
// a plain name in a temporary folder under the index folder, and the copy's tags are taken as the
// file's.

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace talmeq_ostrel::ctags {

namespace fs = std::filesystem;

// The plain copies of one batch's files that need one, in a temporary folder under the index
// folder of `root` (the system's temporary folder when `root` has none) that goes with the
// object. A file that cannot be copied is listed as it is.
class PlainCopies {
 public:
  // `names`: the batch's relative paths; `languages`: path -> language of the language table.
  PlainCopies(const fs::path& root, const std::vector<std::string>& names,
              const std::unordered_map<std::string, std::string>& languages);
  ~PlainCopies();
  PlainCopies(const PlainCopies&) = delete;
  PlainCopies& operator=(const PlainCopies&) = delete;

  // The line of ctags' file list for `name`: the copy's absolute path, or "./name" (ctags takes a
  // listed name that starts with "-" as an option); it holds a line break only when `name` does
  // and its copy could not be made.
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

// Removes the copy folders that a refresh ended by a kill left under the index folder of `root`.
// The caller holds the index's writers' lock, so no live refresh uses them. Never throws.
void remove_stale_copies(const fs::path& root);

}  // namespace talmeq_ostrel::ctags
