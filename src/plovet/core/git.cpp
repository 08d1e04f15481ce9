/*
 * Asks the real git for facts about a working copy: the checked-out branch, whether that branch
 * carries the analysis prefix, and how far HEAD's history reaches. get_current_branch runs `git
 * symbolic-ref` in an optional folder, and the two branch helpers build on it using the current
 * directory. The history checks go through run_git, which puts "git" in front of the arguments and
 * turns a missing executable into nullopt. A failing git exit and a missing git both read as
 * "cannot tell", while other failures to start the process reach the caller.
 */
#include "plovet/core/git.hpp"

#include <string>
#include <vector>

#include "plovet/base/errors.hpp"
#include "plovet/base/process.hpp"
#include "plovet/core/layout.hpp"

namespace plovet::core::git {

namespace process = plovet::base::process;

std::optional<std::string> get_current_branch(
    const std::optional<std::filesystem::path>& repo_dir) {
  process::Result result;
  try {
    // `symbolic-ref` also answers on an unborn branch, where `rev-parse --abbrev-ref` fails.
    result = process::run({"git", "symbolic-ref", "--quiet", "--short", "HEAD"}, {.cwd = repo_dir});
  } catch (const base::FileNotFoundError&) {
    return std::nullopt;  // no git installed, or no such folder: no branch can be told
  }
  // A non-zero exit covers a detached HEAD, where `--quiet` makes symbolic-ref fail silently, and
  // a folder outside any repository.
  if (!result.ok()) return std::nullopt;
  // The output ends in a newline ("main\n"), with CR also stripped in case of CRLF output, so the
  // copy is trimmed before use.
  std::string branch = result.out;
  while (!branch.empty() && (branch.back() == '\n' || branch.back() == '\r')) branch.pop_back();
  if (branch.empty()) return std::nullopt;
  return branch;
}

std::optional<std::string> get_folder_name_from_branch() {
  const auto branch = get_current_branch();
  constexpr std::string_view prefix = layout::ANALYSIS_BRANCH_PREFIX;
  // The `<=` rejects a bare "analysis/", which would leave an empty folder name; starts_with is
  // case sensitive, so "Analysis/x" fails while "analysis/a/b" gives "a/b".
  if (!branch || branch->size() <= prefix.size() || !branch->starts_with(prefix))
    return std::nullopt;
  return branch->substr(prefix.size());
}

bool is_on_analysis_branch() { return get_folder_name_from_branch().has_value(); }

namespace {

// Runs git with `args` in the current directory; nullopt when git cannot be started.
std::optional<process::Result> run_git(std::vector<std::string> args) {
  args.insert(args.begin(), "git");
  try {
    return process::run(args);
  } catch (const base::FileNotFoundError&) {
    return std::nullopt;
  }
}

bool names_commit(const std::string& revision) {
  // "^{commit}" requires the revision to resolve to a commit, and `--quiet` leaves the exit status
  // alone to decide.
  const auto result = run_git({"rev-parse", "--verify", "--quiet", revision + "^{commit}"});
  return result && result->ok();
}

}  // namespace

bool history_shorter_than(std::int64_t count) {
  // With two commits and count 3, HEAD~3 fails while HEAD resolves, giving true. The HEAD check
  // makes an empty or absent repository give false, and count 0 always gives false because HEAD~0
  // is HEAD.
  return !names_commit("HEAD~" + std::to_string(count)) && names_commit("HEAD");
}

bool first_commit_since(std::string_view date) {
  const auto result = run_git(
      {"log", "--since=" + std::string(date), "--max-parents=0", "--format=%H", "-n", "1", "HEAD"});
  // `--max-parents=0` keeps only root commits and `-n 1` stops at the first one, so any output at
  // all means a root commit falls inside the window.
  return result && result->ok() && !result->out.empty();
}

}  // namespace plovet::core::git
