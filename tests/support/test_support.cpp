/*
 * Implements the shared test helpers. They cover a temporary folder removed with its contents,
 * guards that restore the working directory and an environment variable, file reading and writing
 * that throw on failure, and a git runner. The runner quotes each argument for the shell and
 * throws with the command and its output when git fails; init_repo builds on it.
 */
#include "support/test_support.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plovet::testing {

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "plovet-test-XXXXXX").string();
  // mkdtemp replaces XXXXXX in tmpl in place; canonical resolves symlinks in the temp path, so
  // paths compared in tests agree.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = fs::canonical(tmpl);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make every folder writable again first, so tests may leave read-only folders behind.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Symlinked folders are skipped, since permissions would follow the link out of the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

CwdGuard::CwdGuard(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
CwdGuard::~CwdGuard() {
  std::error_code ec;
  // The error_code keeps a vanished saved folder from throwing out of the destructor.
  fs::current_path(saved_, ec);
}

EnvGuard::EnvGuard(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // saved_ stays empty when the variable was unset, so the destructor unsets it rather than
  // setting it empty.
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  if (value)
    ::setenv(name_.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}
EnvGuard::~EnvGuard() {
  if (saved_)
    ::setenv(name_.c_str(), saved_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

void write_file(const fs::path& path, const std::string& content) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out << content;
}

bool entry_exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::set<std::string> entry_names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string git(const fs::path& dir, const std::vector<std::string>& args) {
  std::string cmd = "git -C '" + dir.string() +
                    "' -c user.name=Test -c user.email=test@example.com"
                    " -c init.defaultBranch=main -c commit.gpgsign=false";
  for (const auto& a : args) {
    std::string quoted = "'";
    // Each single quote closes, escapes and reopens the quoting: it's becomes 'it'\''s'.
    for (char c : a) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    cmd += " " + quoted + "'";
  }
  // stderr is merged into the pipe, so the failure message carries git's own complaint.
  cmd += " 2>&1";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("git failed: " + cmd + "\n" + out);
  return out;
}

void init_repo(const fs::path& dir, const std::string& branch, bool commit) {
  fs::create_directories(dir);
  git(dir, {"init", "-q", "-b", branch});
  if (commit) git(dir, {"commit", "-q", "--allow-empty", "-m", "initial"});
}

}  // namespace plovet::testing
