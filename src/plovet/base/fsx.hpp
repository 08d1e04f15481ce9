#pragma once
// Path helpers with the semantics the engine relies on: resolving like a non-strict realpath,
// existence tests that follow links and treat unreachable paths as absent, and a lexical normal
// form of path text.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

namespace plovet::base::fsx {

namespace fs = std::filesystem;

// The current working directory. Throws OSError when it cannot be obtained (for instance when
// it has been removed).
std::string current_dir();

// `p` made absolute against the current directory, symbolic links followed, "." and ".." removed;
// the path need not exist (a component that cannot be examined is kept as written, and a later
// ".." removes it again). "" resolves to the current directory. Throws OSError when the current
// directory cannot be obtained or a link cannot be read, an OSError with ELOOP when more than 40
// links are met (a link loop), and ValueError for a path holding a NUL byte.
fs::path resolve(const fs::path& p);

// Existence tests that follow links. A path holding a NUL byte, a missing entry, a dangling link,
// a component that is not a folder, or a link loop gives false; any other failure (a permission
// error, ...) throws the matching OSError kind. Call them qualified (fsx::exists): unqualified,
// an fs::path argument also finds std::filesystem::exists and the call is ambiguous.
bool exists(const fs::path& p);
bool is_dir(const fs::path& p);
bool is_file(const fs::path& p);

// The lexical normal form of path text: empty -> ".", doubled and trailing separators and "."
// components dropped, ".." kept, not made absolute ("./a//b/" -> "a/b", "/" -> "/").
std::string normalize(const std::string& p);
// The parent of `p` in the normal form: "a/b" -> "a", "a" -> ".", "/" -> "/", "." -> ".".
fs::path parent(const fs::path& p);
// The last component of the normal form ("" for "/" and ".").
std::string name(const fs::path& p);
// The suffix of the last component: from its last dot, unless the dot is the first or last
// character ("a.tar.gz" -> ".gz", ".bashrc" -> "", "notes." -> "").
std::string suffix(const fs::path& p);

// The whole content of a regular file, read with POSIX calls. Never waits for a writer: a FIFO,
// a device or anything else that is not a regular file is refused with an OSError "Not a regular
// file: '<p>'" (a folder with IsADirectoryError). Throws the OSError kind of the failure
// (FileNotFoundError, IsADirectoryError, PermissionError, ...), with filename = `p`; ValueError for
// a path holding a NUL byte. A file larger than `max_size` bytes is refused, its size looked at
// before anything is read (and a file that grows past it while read), with an OSError (EFBIG)
// "File too large: '<p>' holds more than <max_size> bytes".
std::string read_bytes(const fs::path& p,
                       std::uintmax_t max_size = std::numeric_limits<std::uintmax_t>::max());
// read_bytes decoded strictly as UTF-8 (throws UnicodeDecodeError).
std::string read_text(const fs::path& p,
                      std::uintmax_t max_size = std::numeric_limits<std::uintmax_t>::max());

}  // namespace plovet::base::fsx
