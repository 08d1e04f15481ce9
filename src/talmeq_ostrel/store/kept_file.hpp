#pragma once
// Files the code-index tool keeps beside its index only to save work (whole answers, the record of
// the tree): each is replaced whole, and a reader checks what it reads, so a file cut short (by a
// crash before the data reached the disk) is never used. No sync to the disk is made.

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "plovet/base/unique_fd.hpp"

namespace talmeq_ostrel::kept_file {

// The index folder of `root` (<root>/.talmeq-ostrel), open, not following a link at it (the root
// itself may be reached through links); with `create` it is made (mode 0700) when missing. An
// invalid descriptor when a link or anything other than a folder stands there, or when it is
// missing (without `create`) or cannot be opened or made. Never throws.
plovet::base::UniqueFd open_index_folder(const std::filesystem::path& root, bool create);

// Replaces the file `name` of the open folder `folder` whole with what `fill` writes, through the
// descriptor: into the temporary "<name>.<process id>.tmp", made with O_EXCL and O_NOFOLLOW (one
// that a process of the same id left behind is removed first, once), renamed over `name` with
// renameat, so no link in the folder is ever followed. Returns false, leaving no temporary behind,
// when writing or renaming fails; `name` is then as it was. Exceptions of `fill` pass on, after
// the same clean-up.
bool replace_at(int folder, const std::string& name,
                const std::function<void(std::ostream&)>& fill);

}  // namespace talmeq_ostrel::kept_file
