#pragma once
// Helpers shared by the tests: temporary folders, working-directory and environment guards, and
// real git repositories.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plovet::testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary directory, removed with everything in it when the
// object goes away. path() is absolute and has its symbolic links resolved.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

// Changes the working directory for the guard's lifetime.
class CwdGuard {
 public:
  explicit CwdGuard(const fs::path& dir);
  ~CwdGuard();
  CwdGuard(const CwdGuard&) = delete;
  CwdGuard& operator=(const CwdGuard&) = delete;

 private:
  fs::path saved_;
};

// Sets (or, with nullopt, unsets) one environment variable for the guard's lifetime.
class EnvGuard {
 public:
  EnvGuard(std::string name, std::optional<std::string> value);
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Writes `content` to `path`, creating parent folders.
void write_file(const fs::path& path, const std::string& content);
// The whole content of `path`; throws std::runtime_error when it cannot be read.
std::string read_file(const fs::path& path);
// Whether any entry stands at `path`, a dangling link included (links are not followed).
bool entry_exists(const fs::path& path);
// The names of the entries directly in the folder `dir`, sorted.
std::set<std::string> entry_names(const fs::path& dir);

// Runs git with `args` in `dir` (identity set on the command line); throws std::runtime_error with
// git's output when it fails. Returns standard output.
std::string git(const fs::path& dir, const std::vector<std::string>& args);
// `git init` in `dir` with the initial branch `branch`, and one commit when `commit` is true.
void init_repo(const fs::path& dir, const std::string& branch = "main", bool commit = true);

}  // namespace plovet::testing
