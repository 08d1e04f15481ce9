// The files an index covers: git's list in a work tree, a walk of the folder elsewhere.

#include "talmeq_ostrel/index/filelist.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/store/store.hpp"
#include "talmeq_ostrel/sys/git.hpp"

namespace talmeq_ostrel::filelist {

namespace {

// Lists the files an index covers. list_files uses git's NUL-separated listing when git answers;
// otherwise it refuses git's own folder and walks the tree. Both results then take the same path:
// the index folder is dropped, names that are not valid UTF-8 are moved aside, and each list is
// sorted and deduplicated. ignored_folders answers from the same two sources which whole folders
// the listing leaves out.
constexpr std::string_view kIndexFolder = store::INDEX_FOLDER;

// Folders a walk never enters: version control, dependencies, virtual environments, build output.
constexpr std::array<std::string_view, 12> kSkippedFolders{
    ".git",        ".hg",   ".svn", "node_modules", ".venv", "venv",
    "__pycache__", "build", "dist", "target",       ".tox",  kIndexFolder};

// Matches the folder itself or any path below it. A longer name that merely begins with the
// folder's name is kept, because the next character must be '/'.
bool in_index_folder(std::string_view path) {
  return path == kIndexFolder ||
         (path.starts_with(kIndexFolder) && path.size() > kIndexFolder.size() &&
          path[kIndexFolder.size()] == '/');
}

std::vector<std::string> walk(const fs::path& root) {
  std::vector<std::string> paths;
  std::error_code ec;
  auto options = fs::directory_options::skip_permission_denied;
  // Permission-denied folders are passed over. Any other error sets ec and ends the loop,
  // returning what was gathered so far.
  for (auto it = fs::recursive_directory_iterator(root, options, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const auto& entry = *it;
    std::string name = entry.path().filename().string();
    // is_directory and is_regular_file follow links, so links are dropped before those checks: a
    // link to a folder is never entered, and a link to a file is never listed.
    if (entry.is_symlink(ec)) continue;
    if (entry.is_directory(ec)) {
      // Only the folder's own name is compared, so a skipped name is skipped at any depth.
      if (std::find(kSkippedFolders.begin(), kSkippedFolders.end(), name) != kSkippedFolders.end())
        it.disable_recursion_pending();
      continue;
    }
    if (!entry.is_regular_file(ec)) continue;
    // Relative to root and "/"-separated, the same form git lists.
    paths.push_back(entry.path().lexically_relative(root).generic_string());
  }
  return paths;
}

}  // namespace

std::set<std::string> ignored_folders(const fs::path& root, bool by_git,
                                      const std::vector<std::string>& folders) {
  // A failed git query gives an empty set, not the walk's rules.
  if (by_git) return git::ignored_folders(root, folders).value_or(std::set<std::string>{});
  std::set<std::string> skipped;
  for (const auto& folder : folders) {
    // The last component decides, as in the walk: "src/build" gives "build", and a name without
    // '/' is taken whole.
    std::size_t slash = folder.rfind('/');
    std::string_view name =
        std::string_view(folder).substr(slash == std::string::npos ? 0 : slash + 1);
    if (std::find(kSkippedFolders.begin(), kSkippedFolders.end(), name) != kSkippedFolders.end())
      skipped.insert(folder);
  }
  return skipped;
}

bool in_git_work_tree(const fs::path& root) {
  auto out = git::run(root, {"rev-parse", "--is-inside-work-tree"});
  // A failed run gives no output and counts as outside a work tree.
  return out && out->starts_with("true");
}

void refuse_git_folder(const fs::path& root) {
  auto out = git::run(root, {"rev-parse", "--is-inside-git-dir"});
  if (out && out->starts_with("true"))
    throw NotAWorkTree(root.string() +
                       " is inside a git repository's own folder (a bare repository), not a work "
                       "tree: there are no files to index; run the command in a work tree");
}

Listing list_files(const fs::path& root) {
  std::vector<std::string> paths;
  // Outside a work tree git fails, and the walk takes over.
  std::optional<std::string> listed =
      git::run(root, {"ls-files", "-z", "-co", "--exclude-standard"});
  if (listed) {
    size_t start = 0;
    while (start < listed->size()) {
      // The last name may lack a closing NUL, so the text's end closes it. Empty pieces between
      // two NULs are skipped.
      size_t end = listed->find('\0', start);
      if (end == std::string::npos) end = listed->size();
      if (end > start) paths.emplace_back(listed->substr(start, end - start));
      start = end + 1;
    }
  } else {
    // Checked before any walk, so git's internal files are never listed as project files.
    refuse_git_folder(root);
    paths = walk(root);
  }
  std::erase_if(paths, [](const std::string& p) { return in_index_folder(p); });
  // Valid names end up in front. odd marks the first invalid one, and that tail is moved into
  // skipped before it is erased.
  auto odd = std::partition(paths.begin(), paths.end(),
                            [](const std::string& p) { return plovet::base::is_valid_utf8(p); });
  std::vector<std::string> skipped(std::make_move_iterator(odd),
                                   std::make_move_iterator(paths.end()));
  paths.erase(odd, paths.end());
  for (auto* list : {&paths, &skipped}) {
    std::sort(list->begin(), list->end());
    // std::unique removes only adjacent repeats, which is why each list is sorted first.
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  return {std::move(paths), listed.has_value(), std::move(skipped)};
}

}  // namespace talmeq_ostrel::filelist
