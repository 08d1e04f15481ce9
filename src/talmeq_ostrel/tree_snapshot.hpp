#pragma once
// A record of a git work tree as a refresh left its index, kept beside the index in
// <root>/.talmeq-ostrel/tree, so that a later process can tell that nothing changed without
// asking git to list the tree again (git walks every folder for untracked files).
//
// It holds every listed file's size and modification time (as the index holds them), the
// modification time of every folder whose entries decide what git lists, and the files of git's
// own that decide it (its index, the ignore files outside the tree, the settings). A file added to
// or removed from a folder changes the folder's modification time; a changed file changes its own;
// a `.gitignore` in the tree is a listed file or sits in a recorded folder. So when all of these
// are as recorded, git would list the same files and every file is as the index holds it.
//
// The file is a sequence of NUL-terminated fields: the format line "talmeq-ostrel tree 1", the
// index version it was made for, $HOME and $XDG_CONFIG_HOME, then one field per entry:
// "<kind> <size> <mtime_ns> <inode> <path>", kind "f" a listed file (path relative to the root,
// inode 0), "d" a folder (relative to the root, "." the root itself, size 0) and "g" a file of
// git's (relative to the root or absolute; size -1 when it does not exist). It is replaced whole
// (written beside and renamed); anything unreadable counts as a change.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "talmeq_ostrel/file_stat.hpp"

namespace talmeq_ostrel::tree_snapshot {

namespace fs = std::filesystem;

// Records the tree of `root` for the index at `version` (indexer::index_version), whose files are
// `files`, as git listed them from `listed_at` on. A folder or file of git's changed less than
// two seconds before `listed_at` is recorded as changed (the listing may have missed what
// changed while it ran), so the next check lists the tree again. Records nothing, and removes an
// older record, when git takes its settings from the environment (GIT_DIR and the like) or
// cannot say which folders it ignores. Never throws: without a record the next process lists.
void record(const fs::path& root, const std::string& version,
            const std::map<std::string, FileStat>& files,
            std::chrono::system_clock::time_point listed_at) noexcept;

// The index version of the record when the tree of `root` is still exactly as recorded; nullopt
// when anything differs, when there is no readable record, or when git takes its settings from
// the environment. Never throws.
std::optional<std::string> unchanged_version(const fs::path& root) noexcept;

}  // namespace talmeq_ostrel::tree_snapshot
