#pragma once
// The folder of the whole answers kept beside the index (tools/answer_files writes them), here so
// that a refresh, which is below the tools, can forget them. The folder is reached through
// directory descriptors opened without following links, so a link planted in a repository (a
// committed `.talmeq-ostrel/answers` that points elsewhere) never sends a write or a removal
// outside the index folder, and only names of the form the tool writes are ever removed.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "plovet/base/unique_fd.hpp"

namespace talmeq_ostrel::kept_answers {

namespace fs = std::filesystem;

// The folder of the kept answers of `root`: <root>/.talmeq-ostrel/answers.
fs::path dir(const fs::path& root);

// The folder of the kept answers of `root`, open: the root, then its index folder and the answers
// folder below it, each opened with O_NOFOLLOW and O_DIRECTORY; with `create` the two folders are
// made (mkdirat, mode 0700) when missing. An invalid descriptor when a link or anything other than
// a folder stands at either, or when a folder is missing (without `create`) or cannot be opened
// or made. Never throws.
plovet::base::UniqueFd open_dir(const fs::path& root, bool create);

// The name of the kept answer of the query key `key`: its hash as 16 lower-case hex digits.
std::string file_name(const std::string& key);

// Whether `name` is one the tool writes in the folder: a kept answer's name (file_name), or that
// name followed by "." and a process id and ".tmp" (a temporary left by a process that ended).
bool is_own_name(std::string_view name);

// The names in the open folder `folder` that are its own (is_own_name), in no order; none when
// the folder cannot be listed. Throws std::bad_alloc only.
std::vector<std::string> own_names(int folder);

// Forgets every kept answer of `root`: removes the files of the folder whose names are its own
// (is_own_name), and the folder once it is empty; any other entry stays. Never throws.
void forget_all(const fs::path& root) noexcept;

}  // namespace talmeq_ostrel::kept_answers
