#pragma once
// Files the code-index tool keeps beside its index only to save work (whole answers, the record of
// the tree): each is replaced whole, and a reader checks what it reads, so a file cut short (by a
// crash before the data reached the disk) is never used. No sync to the disk is made.

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace talmeq_ostrel::kept_file {

// Replaces the file `path` whole with what `fill` writes: into a temporary beside it (named after
// this process), renamed over `path`. Returns false, leaving no temporary behind, when writing or
// renaming fails; `path` is then as it was. Exceptions of `fill` pass on, after the same clean-up.
bool replace(const std::filesystem::path& path, const std::function<void(std::ostream&)>& fill);

// replace() of the file `name` in the open folder `folder`, through the descriptor: the temporary
// "<name>.<process id>.tmp" is made with O_EXCL and O_NOFOLLOW (one that a process of the same id
// left behind is removed first, once), and renamed over `name` with renameat, so no link in the
// folder is ever followed. Returns and throws as replace().
bool replace_at(int folder, const std::string& name,
                const std::function<void(std::ostream&)>& fill);

}  // namespace talmeq_ostrel::kept_file
