#include "plovet/setup/check_cmd.hpp"

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/process.hpp"

namespace plovet::setup::check_cmd {

namespace fs = std::filesystem;
namespace fsx = plovet::base::fsx;
namespace process = plovet::base::process;

bool is_feature_branch(std::string_view branch) {
  size_t digits = 0;
  while (digits < branch.size() && branch[digits] >= '0' && branch[digits] <= '9') ++digits;
  if (digits == 0 || digits + 1 >= branch.size() || branch[digits] != '-') return false;
  return branch.find('/') == std::string_view::npos;
}

std::optional<std::string> current_branch(const fs::path& repo_root) {
  process::Result result;
  try {
    process::Options options;
    options.cwd = repo_root;
    result = process::run({"git", "symbolic-ref", "--quiet", "--short", "HEAD"}, options);
  } catch (const plovet::base::FileNotFoundError&) {
    return std::nullopt;  // no git on PATH, or no such folder: no branch to go by
  }
  if (!result.ok()) return std::nullopt;
  std::string branch = result.out;
  while (!branch.empty() && (branch.back() == '\n' || branch.back() == '\r')) branch.pop_back();
  if (branch.empty()) return std::nullopt;
  return branch;
}

std::optional<fs::path> find_feature_dir(const fs::path& repo_root) {
  const std::optional<std::string> branch = current_branch(repo_root);
  if (!branch || !is_feature_branch(*branch)) return std::nullopt;
  fs::path folder = repo_root / "specs" / *branch;
  if (!fsx::is_dir(folder)) return std::nullopt;
  return folder;
}

}  // namespace plovet::setup::check_cmd
