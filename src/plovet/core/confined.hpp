#pragma once
// Folders the program writes into that must stay inside the repository: a link committed to the
// repository (a folder on the way replaced by `-> ../elsewhere`) would otherwise send what is
// written there out of it.

#include <filesystem>
#include <string>

namespace plovet::core::confined {

// Throws ValueError "<what> '<folder>' resolves to <resolved>, which is outside the repository
// <root>" when `folder` (relative to the current directory when not absolute; it need not exist)
// lies inside the repository root (utils::find_repo_root, links resolved) as written but outside
// it once the links on its way are resolved. A folder named outside the repository as written is
// taken as it stands. Throws the OSError kind of a failure to resolve a path.
void check_stays_in_repository(const std::filesystem::path& folder, const std::string& what);

// Throws the same ValueError when `folder` resolves outside the repository root, however it is
// written (a relative folder that climbs out with ".." too).
void check_resolves_inside_repository(const std::filesystem::path& folder, const std::string& what);

// The same check as check_stays_in_repository against the repository at `repo_root` (links
// resolved).
void check_stays_in_repository(const std::filesystem::path& folder, const std::string& what,
                               const std::filesystem::path& repo_root);

}  // namespace plovet::core::confined
