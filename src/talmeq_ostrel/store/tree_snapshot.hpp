#pragma once
// A record of a git work tree as a refresh left its index, kept beside the index in
// <root>/.talmeq-ostrel/tree, so that a later process can tell that nothing changed without
// asking git to list the tree again (git walks every folder for untracked files).
//
// It holds every listed file's size, modification and change times and inode (as the index holds
// them), the time stamps and inode of every folder whose entries decide what git lists, and the
// files of git's own that decide it (its index, the ignore files outside the tree, the settings). A
// file added to or removed from a folder changes the folder's modification time; a changed file
// changes its own; a `.gitignore` in the tree is a listed file or sits in a recorded folder; a
// rewrite that puts the modification time back still changes the change time (or, for a copy put in
// place, the inode). So when all of these are as recorded, git would list the same files and every
// file is as the index holds it.
//
// The file is a sequence of NUL-terminated fields: the format line "talmeq-ostrel tree 2", the
// index version it was made for, $HOME and $XDG_CONFIG_HOME, then one field per entry:
// "<kind> <size> <mtime_ns> <ctime_ns> <inode> <path>", kind "f" a listed file (path relative to
// the root), "d" a folder (relative to the root, "." the root itself, size 0) and "g" a file of
// git's (relative to the root or absolute; size -1 when it does not exist); ctime_ns is -1
// (FileStat::CHANGED) for an entry stamped at or after the listing began. It is replaced whole
// (written beside and renamed); anything unreadable counts as a change.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "talmeq_ostrel/sys/file_stat.hpp"

namespace talmeq_ostrel::tree_snapshot {

namespace fs = std::filesystem;

// Touches the index's lock file and returns the time stamp the file system gave it: the file
// system's own time now, as it stamps what changes now (its clock, not the machine's, decides the
// time stamps of the tree). nullopt when the lock file cannot be touched.
std::optional<std::int64_t> touch_lock_file(const fs::path& root) noexcept;

// Records the tree of `root` for the index at `version` (indexer::index_version), whose files are
// `files`, as git listed them once `listing_began` (touch_lock_file before the listing). Any entry
// (a listed file, a folder, a file of git's) stamped at or after `listing_began` is recorded as
// changed: the listing may
// have missed that change, so the next check lists the tree again. Records nothing, and removes
// an older record, without `listing_began`, when git takes its settings from the environment
// (GIT_DIR and the like) or when git cannot say which folders it ignores. Never throws: without a
// record the next process lists the tree.
void record(const fs::path& root, const std::string& version,
            const std::map<std::string, FileStat>& files,
            std::optional<std::int64_t> listing_began) noexcept;

// record() in two steps, so that the tree can be looked at while the index is still being
// written: `entries` gives the record's entries (as record() takes them, of the same arguments),
// nullopt where record() would record nothing; `write` then records them for the index at
// `version`, or removes the record when they are nullopt. Looking at the tree before the index is
// done is as sound as after it: a change after the look differs from what is recorded, and a
// change between the listing and the look is stamped after `listing_began`. Never throw.
std::optional<std::string> entries(const fs::path& root,
                                   const std::map<std::string, FileStat>& files,
                                   std::optional<std::int64_t> listing_began) noexcept;
void write(const fs::path& root, const std::string& version,
           const std::optional<std::string>& entries) noexcept;

// Whether a file of git's that the record of the tree of `root` holds (git's index, info/exclude,
// the settings and the ignore file outside the tree) is no longer as recorded: a change no watch
// of the tree's folders sees (`git add -f`, `git rm --cached`, a new exclude rule). False without
// a readable record, or when git takes its settings from the environment. Never throws.
bool git_files_changed(const fs::path& root) noexcept;

// The index version of the record when the tree of `root` is still exactly as recorded; nullopt
// when anything differs, when there is no readable record, or when git takes its settings from
// the environment. Never throws.
std::optional<std::string> unchanged_version(const fs::path& root) noexcept;

}  // namespace talmeq_ostrel::tree_snapshot
