#pragma once
// Files the code-index tool keeps beside its index only to save work (whole answers, the record of
// the tree): each is replaced whole, and a reader checks what it reads, so a file cut short (by a
// crash before the data reached the disk) is never used. No sync to the disk is made.

#include <filesystem>
#include <functional>
#include <ostream>

namespace talmeq_ostrel::kept_file {

// Replaces the file `path` whole with what `fill` writes: into a temporary beside it (named after
// this process), renamed over `path`. Returns false, leaving no temporary behind, when writing or
// renaming fails; `path` is then as it was. Exceptions of `fill` pass on, after the same clean-up.
bool replace(const std::filesystem::path& path, const std::function<void(std::ostream&)>& fill);

}  // namespace talmeq_ostrel::kept_file
