#include "plovet/setup/check_cmd.hpp"

#include "plovet/core/git.hpp"

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"

namespace plovet::setup::check_cmd {

namespace fs = std::filesystem;
namespace fsx = plovet::base::fsx;

bool is_feature_branch(std::string_view branch) {
  size_t digits = 0;
  while (digits < branch.size() && branch[digits] >= '0' && branch[digits] <= '9') ++digits;
  if (digits == 0 || digits + 1 >= branch.size() || branch[digits] != '-') return false;
  return branch.find('/') == std::string_view::npos;
}

std::optional<std::string> current_branch(const fs::path& repo_root) {
  return plovet::core::git::get_current_branch(repo_root);
}

std::optional<fs::path> find_feature_dir(const fs::path& repo_root) {
  const std::optional<std::string> branch = current_branch(repo_root);
  if (!branch || !is_feature_branch(*branch)) return std::nullopt;
  fs::path folder = repo_root / "specs" / *branch;
  if (!fsx::is_dir(folder)) return std::nullopt;
  return folder;
}

}  // namespace plovet::setup::check_cmd
