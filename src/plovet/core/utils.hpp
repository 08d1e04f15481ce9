#pragma once
// Small tolerant helpers shared by the engine: finding the repository root, probing git, running
// an external command; chain identifiers, tolerant JSON reading and writing, atomic file writes,
// file descriptions, folder creation, relative path text and line counts.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "plovet/base/value.hpp"

namespace plovet::core::utils {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Repository root and git probes
// ---------------------------------------------------------------------------------------------

// The repository root: the nearest of `start_path` (default: the current directory), resolved,
// and its ancestors that holds `.git` or else `memory` (file or folder; links followed, a dangling
// link does not count). The file-system root itself is never tested; when no folder qualifies,
// the resolved start path. Throws OSError when the current directory is needed and cannot be
// obtained, or when an existence test fails for another reason than a missing entry.
fs::path get_repo_root(const std::optional<fs::path>& start_path = std::nullopt);

// The same operation as get_repo_root under its second name.
inline fs::path find_repo_root(const std::optional<fs::path>& start_path = std::nullopt) {
  return get_repo_root(start_path);
}

// The folder or file `relative` under the repository root of the current directory
// (get_repo_root): `relative` as it stands when the current directory is the root itself, so the
// printed paths read as before there, and the absolute path under the root from any folder below
// it. Throws as get_repo_root.
fs::path under_repo_root(const fs::path& relative);

// The repository root found from `path` when that folder holds a marker; otherwise the parent of
// `path` as written ("wiki" -> the current directory), resolved. Throws as get_repo_root.
fs::path get_repo_root_or_parent(const fs::path& path);

// Whether the folder that get_repo_root finds from `path` (default: the current directory) holds
// `.git`. Starts no process. Throws as get_repo_root.
bool is_git_repo(const std::optional<fs::path>& path = std::nullopt);

// Whether `git rev-parse --is-inside-work-tree` exits with status 0 in the current directory
// (its output is discarded). False when git exits otherwise or cannot be found on PATH; any
// other failure to start it throws the matching OSError kind.
bool has_git();

// Runs `cmd` (program, then arguments; no shell, PATH searched from the caller's directory) in
// `cwd` (default: the current directory) and waits for it. With `capture` the standard output and
// error are captured, decoded as UTF-8 with CR LF and lone CR read as LF; otherwise the child
// writes to the caller's streams. Returns nullopt when `check` is set and the exit status is not 0
// (a signal counts as not 0) or when `capture` is off; otherwise the standard output with white
// space trimmed at both ends ("" is a valid result). Throws FileNotFoundError for a missing
// program, the OSError kind of the failure (filename = the folder) for a working directory that
// cannot be entered, another OSError when the program cannot be started, and UnicodeDecodeError
// when either captured stream is not valid UTF-8.
std::optional<std::string> run_command(const std::vector<std::string>& cmd,
                                       const std::optional<fs::path>& cwd = std::nullopt,
                                       bool capture = true, bool check = true);

// ---------------------------------------------------------------------------------------------
// Chain identifiers, JSON and file helpers
// ---------------------------------------------------------------------------------------------

using Value = plovet::base::Value;

// A new chain identifier: 4 bytes from the kernel's secure random source (getrandom, which
// blocks only until the system has gathered its first entropy) as 8 lower-case hex digits,
// high half of each byte first. Nothing records issued identifiers, so with 2^32 values they are
// not fit to serve as unique keys. Throws OSError when the random source fails.
std::string generate_chain_id();

// The value of the JSON text `text` (read as pyjson::loads reads it: NaN and Infinity accepted,
// a byte-order mark refused, the last of repeated keys wins), or `default_value` when `text` is
// not valid JSON or there is no text at all (nullopt). Other failures pass to the caller.
Value safe_json_loads(const std::optional<std::string>& text, const Value& default_value = nullptr);

// The JSON text of `obj` (pyjson::dumps, pure ASCII, no final line break) with `indent` spaces per
// level (nullopt: one line with ", " and ": "), or "{}" when the value cannot be written (a
// TypeError or ValueError of the writer: a binary value, nesting too deep). Other failures pass
// to the caller.
std::string safe_json_dumps(const Value& obj, std::optional<int> indent = 2);

// Replaces the file `path` with `content` in one step: the content is written to a temporary of
// this call's own beside it, "<name>.<8 random hex digits>.tmp" (created exclusively, as mkstemp
// does, never through a link), flushed to stable storage and renamed over `path`. An entry that
// another writer left or is writing is never opened, removed or renamed, so any number of writers
// (processes or threads) may replace one file at once: each rename puts one complete content in
// place and a reader always finds a whole file. The temporary gets the permission bits of the
// regular file it replaces, or 0666 less the umask. `encoding` is "utf-8" (also "utf8", "utf_8",
// "u8", any case) or "ascii" ("us-ascii"). No parent folder is created.
// Throws ValueError, before anything is touched, for a path whose last component is empty ("",
// ".", "/") or that holds a NUL byte. Otherwise, on any failure the temporary is removed and the
// error passes on: LookupError for an unknown encoding, UnicodeEncodeError for content the
// encoding cannot represent (invalid UTF-8, or non-ASCII text for "ascii"), IsADirectoryError for
// a folder at `path`, the OSError kind of any other failure (FileNotFoundError for a missing
// folder). An error while removing the temporary replaces the first one. The target is only ever
// changed by the rename. A writer killed before its rename leaves its temporary behind.
void atomic_write(const fs::path& path, const std::string& content,
                  const std::string& encoding = "utf-8");

// Replaces the file `path` in one step as atomic_write does (own temporary, permission bits,
// stable storage, rename and errors), with the bytes that `fill` writes onto the stream it is
// handed. The stream goes straight into the temporary, so no whole text is built first; the bytes
// are written as they come (no encoding check). An error thrown by `fill`, or a failed write
// (the OSError kind of its errno), removes the temporary and passes on; the target is unchanged.
void atomic_write_stream(const fs::path& path, const std::function<void(std::ostream&)>& fill);

// One file of atomic_write_streams: its path and what writes its content.
struct StreamedFile {
  fs::path path;
  std::function<void(std::ostream&)> fill;
};

// Replaces several files together, each as atomic_write_stream does, but renames none of them
// before every temporary is written: a failure while writing any of them (a full disk, an error
// of a `fill`) removes every temporary and leaves every file as it was. The renames then run in
// the order given; a failing rename (the folder went away) passes on with the files before it
// replaced and its own and the later temporaries removed.
void atomic_write_streams(const std::vector<StreamedFile>& files);

// A new dictionary describing `path`, with exactly the keys path (the normal text form of `path`,
// not resolved), name (last component), extension (suffix of the name, lower case, "" when none),
// size (bytes), modified (seconds since the epoch, with fractions), is_file and is_dir, in this
// order; links are followed. An empty dictionary when `path` does not exist (a dangling link does
// not). Throws the OSError kind of a failed status read or test (for instance PermissionError).
Value get_file_info(const fs::path& path);

// Creates the folder `path` and every missing parent (mode 0777 less the umask); an existing
// folder is fine. Returns `path` unchanged, for chaining. Throws FileExistsError when an entry
// that is not a folder stands at `path`, NotADirectoryError when one stands on the way, the
// OSError kind of any other failure, ValueError for a path holding a NUL byte.
fs::path ensure_dir(const fs::path& path);

// `path` relative to `base` (default: the current directory), compared lexically component by
// component (nothing resolved, ".." compared as written): the remaining components joined by
// "/", or "." when both are equal. When `base` is not a leading part of `path` (also when one is
// absolute and the other relative), the normal text form of `path`. Throws OSError when the
// current directory is needed and cannot be obtained.
std::string get_relative_path(const fs::path& path,
                              const std::optional<fs::path>& base = std::nullopt);

// The number of lines in the file `path`, read as UTF-8, with the line boundaries of
// plovet::base::split_lines (a final boundary starts no further line). 0 when `path` does not
// exist or is not a regular file (links followed), and when the file cannot be read or decoded.
// Throws the OSError kind of a failed existence or regular-file test (for instance
// PermissionError on a folder on the way).
std::int64_t count_lines(const fs::path& path);

}  // namespace plovet::core::utils
