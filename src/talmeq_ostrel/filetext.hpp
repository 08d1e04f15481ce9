#pragma once
// Reading indexed files at query time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::filetext {

inline constexpr std::int64_t MAX_FILE_SIZE = 8 * 1024 * 1024;

// The content of the file at `file`; nullopt when it is no longer a regular file (a link is
// never followed) or is larger than MAX_FILE_SIZE.
std::optional<std::string> read_indexed(const std::filesystem::path& file);

// The lines of `text`, split at "\n", each without its trailing "\r".
std::vector<std::string_view> lines_of(std::string_view text);

}  // namespace talmeq_ostrel::filetext
