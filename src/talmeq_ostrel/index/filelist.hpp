#pragma once
// The files an index covers: what git lists in a work tree, or a plain walk elsewhere.

#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace talmeq_ostrel::filelist {

namespace fs = std::filesystem;

struct Listing {
  std::vector<std::string> paths;
  bool by_git = false;  // git listed them (rather than a walk)
  // The files left out because their names are not valid UTF-8 (no JSON answer can name them
  // as they are), sorted and without duplicates.
  std::vector<std::string> skipped;
};

// `root` is no work tree but lies in git's own folder (a bare repository, or inside `.git`).
struct NotAWorkTree : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The "/"-separated paths, relative to `root`, of the files to index, sorted and without
// duplicates. Inside a git work tree: `git ls-files -z -co --exclude-standard` run in `root`
// (tracked and untracked files that no ignore rule excludes). Elsewhere, or when git is missing
// or refuses: a walk of `root` that follows no symbolic link and skips .git, the index's own
// folder and the usual dependency and build folders. Either way the index folder is left out,
// and paths that are not valid UTF-8 go to `skipped` instead. Whether each entry still exists as
// a regular file is for the caller to check. Throws NotAWorkTree, before any walk, when `root`
// lies in git's own folder.
Listing list_files(const fs::path& root);

// Throws NotAWorkTree when `root` lies in git's own folder (a bare repository): a walk there would
// index git's objects and references as if they were the project's files.
void refuse_git_folder(const fs::path& root);

// Whether `root` lies in a git work tree in which git can list files.
bool in_git_work_tree(const fs::path& root);

// Which of `folders` ("/"-separated, relative to `root`) list_files leaves out whole: with
// `by_git` (in_git_work_tree), the ones git's ignore rules leave out (none when git cannot say);
// otherwise the ones the walk skips (.git, the index's folder, dependency and build folders).
std::set<std::string> ignored_folders(const fs::path& root, bool by_git,
                                      const std::vector<std::string>& folders);

}  // namespace talmeq_ostrel::filelist
