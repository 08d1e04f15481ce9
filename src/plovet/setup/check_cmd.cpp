#include "plovet/setup/check_cmd.hpp"

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/core/git.hpp"
#include "plovet/core/layout.hpp"

namespace plovet::setup::check_cmd {

namespace fs = std::filesystem;
namespace fsx = plovet::base::fsx;
namespace layout = plovet::core::layout;

bool is_feature_branch(std::string_view branch) {
  const std::optional<std::string_view> number = layout::feature_number(branch);
  if (!number || number->size() + 1 >= branch.size()) return false;  // nothing after the "-"
  return branch.find('/') == std::string_view::npos;
}

std::optional<fs::path> find_feature_dir(const fs::path& repo_root) {
  const std::optional<std::string> branch = plovet::core::git::get_current_branch(repo_root);
  if (!branch || !is_feature_branch(*branch)) return std::nullopt;
  fs::path folder = repo_root / layout::SPECS_DIR / *branch;
  if (!fsx::is_dir(folder)) return std::nullopt;
  return folder;
}

}  // namespace plovet::setup::check_cmd
