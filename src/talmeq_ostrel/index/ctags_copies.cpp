// Plain copies of a batch's files for ctags (ctags_copies.hpp).

#include "talmeq_ostrel/index/ctags_copies.hpp"

#include <cstdlib>
#include <fstream>

#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/store/store.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::ctags {

namespace {

// The name of each copy folder starts so (the rest is mkdtemp's).
constexpr const char* kFolderPrefix = "ctags-copies-";

// The symbol rules of the language of `name` among `languages`, nullptr when it has none.
const lang::SymbolRules* rules_of(const std::string& name,
                                  const std::unordered_map<std::string, std::string>& languages) {
  auto language = languages.find(name);
  if (language == languages.end()) return nullptr;
  const languages::Language* row = languages::find(language->second);
  return row ? row->symbols : nullptr;
}

bool has_line_break(const std::string& name) {
  return name.find_first_of("\n\r") != std::string::npos;
}

// A new copy folder: under the index folder of `root`, or in the system's temporary folder when
// there is no index folder; "" when neither can be made.
fs::path make_folder(const fs::path& root) {
  std::error_code ec;
  for (const fs::path& parent :
       {fs::absolute(store::index_dir(root), ec), fs::temp_directory_path(ec)}) {
    std::string pattern = (parent / (std::string(kFolderPrefix) + "XXXXXX")).string();
    if (!parent.empty() && ::mkdtemp(pattern.data())) return pattern;
  }
  return {};
}

}  // namespace

PlainCopies::PlainCopies(const fs::path& root, const std::vector<std::string>& names,
                         const std::unordered_map<std::string, std::string>& languages) {
  for (const auto& name : names) {
    // A name with a line break cannot stand on a line of ctags' file list: its copy can.
    bool listable = !has_line_break(name);
    const lang::SymbolRules* rules = rules_of(name, languages);
    if (listable && (!rules || !rules->plain_copy)) continue;
    auto text = filetext::read_indexed(root, name);
    if (!text) continue;
    std::optional<std::string> plain;
    if (rules && rules->plain_copy) plain = rules->plain_copy(*text);
    if (!plain && listable) continue;
    if (!plain) plain = *text;
    if (folder_.empty()) {
      folder_ = make_folder(root);
      if (folder_.empty()) return;
    }
    fs::path copy = folder_ / (std::to_string(by_name_.size()) + paths::extension_of(name));
    std::ofstream out(copy, std::ios::binary);
    out << *plain;
    out.close();
    if (!out) continue;
    name_of_copy_[copy.string()] = name;
    by_name_[name] = {copy.string(), std::move(*text)};
  }
}

PlainCopies::~PlainCopies() {
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
}

std::string PlainCopies::entry(const std::string& name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? "./" + name : it->second.path;
}

std::string PlainCopies::file_of(const std::string& ctags_path) const {
  auto it = name_of_copy_.find(ctags_path);
  if (it != name_of_copy_.end()) return it->second;
  return ctags_path.starts_with("./") ? ctags_path.substr(2) : ctags_path;
}

const std::string* PlainCopies::original_text(const std::string& name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &it->second.text;
}

void remove_stale_copies(const fs::path& root) {
  std::error_code ec;
  for (fs::directory_iterator it(store::index_dir(root), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code removed;
    if (it->path().filename().string().starts_with(kFolderPrefix) &&
        it->symlink_status(removed).type() == fs::file_type::directory)
      fs::remove_all(it->path(), removed);
  }
}

}  // namespace talmeq_ostrel::ctags
