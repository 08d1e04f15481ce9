// The check that a folder inside the repository as written stays inside it once links resolve.

#include "plovet/core/confined.hpp"

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/core/utils.hpp"

namespace plovet::core::confined {

namespace fs = std::filesystem;
namespace fsx = plovet::base::fsx;

namespace {

// Whether the absolute, normal path text `path` is `root` or lies below it.
bool is_within(const std::string& path, const std::string& root) {
  return path == root || path.starts_with(root == "/" ? root : root + "/");
}

// Throws the ValueError of check_stays_in_repository when `folder` resolves outside `root` (the
// resolved root).
void refuse_resolved_outside(const fs::path& folder, const std::string& what,
                             const std::string& root) {
  const std::string resolved = fsx::resolve(folder).native();
  if (!is_within(resolved, root)) {
    throw plovet::base::ValueError(what + " '" + folder.native() + "' resolves to " + resolved +
                                   ", which is outside the repository " + root);
  }
}

}  // namespace

void check_stays_in_repository(const fs::path& folder, const std::string& what) {
  check_stays_in_repository(folder, what, utils::find_repo_root());
}

void check_stays_in_repository(const fs::path& folder, const std::string& what,
                               const fs::path& repo_root) {
  const std::string root = fsx::resolve(repo_root).native();
  const fs::path absolute = folder.is_absolute() ? folder : fs::path(fsx::current_dir()) / folder;
  if (!is_within(fsx::normalize(absolute.lexically_normal().native()), root)) return;
  refuse_resolved_outside(folder, what, root);
}

void check_resolves_inside_repository(const fs::path& folder, const std::string& what) {
  refuse_resolved_outside(folder, what, fsx::resolve(utils::find_repo_root()).native());
}

}  // namespace plovet::core::confined
