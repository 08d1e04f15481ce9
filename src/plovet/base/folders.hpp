#pragma once
// Folder creation with the error kinds of the base layer. Both functions take the path in its
// lexical normal form (see fsx::normalize), create with mode 0777 less the umask, and accept a
// folder that is already there (also a link to one).

#include <filesystem>

namespace plovet::base {

// Creates the folder `path` itself; its parent must exist. Throws FileNotFoundError when the
// parent is missing, FileExistsError when an entry that is not a folder stands at `path`,
// NotADirectoryError when one stands on the way, the OSError kind of any other failure, and
// ValueError for a path holding a NUL byte.
void make_folder(const std::filesystem::path& path);

// Creates the folder `path` and every missing parent. Throws as make_folder, except that a
// missing parent is created instead.
void make_folders(const std::filesystem::path& path);

}  // namespace plovet::base
