#pragma once
// Runs git in a work tree and gives back what it printed: the one way the code-index tool asks git
// for anything (file lists, ignore rules, its own settings).

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace talmeq_ostrel::git {

namespace fs = std::filesystem;

// What `git --no-pager -c core.quotepath=off ARGS` printed in `root`, reading `input` (when
// given) on its standard input; nullopt when git is missing, cannot run or ends with a status
// other than 0 (or 1, when `one_means_none`: the status of git commands that found nothing,
// answered as an empty text).
std::optional<std::string> run(const fs::path& root, const std::vector<std::string>& args,
                               bool one_means_none = false,
                               const std::optional<std::string>& input = std::nullopt);

// A git run that ended badly: its message is git's first line on standard error ("fatal: unable
// to read 1a2b..."), or what else ended it (a time-out, a signal, a status without a message).
struct Failed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What `git --no-pager -c core.quotepath=off ARGS` printed in `root` when it ended with status 0
// within `timeout`. Throws Failed when it did not, and plovet::base::OSError when git is missing
// or cannot be started.
std::string output(const fs::path& root, const std::vector<std::string>& args,
                   std::chrono::milliseconds timeout);

// Whether `root` lies in a git work tree whose HEAD names a commit (not a folder outside git,
// not a repository without a commit yet).
bool has_head(const fs::path& root);

// Which of `folders` ("/"-separated, relative to `root`) git's ignore rules leave out, as git
// names them (without a trailing "/"); nullopt when git cannot say (`git check-ignore` failed).
std::optional<std::set<std::string>> ignored_folders(const fs::path& root,
                                                     const std::vector<std::string>& folders);

}  // namespace talmeq_ostrel::git
