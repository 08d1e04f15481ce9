#include "plovet/core/utils.hpp"

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/process.hpp"
#include "plovet/base/unicode.hpp"

namespace plovet::core::utils {

namespace fsx = plovet::base::fsx;
namespace process = plovet::base::process;

// ---------------------------------------------------------------------------------------------
// Repository root and git probes
// ---------------------------------------------------------------------------------------------

namespace {

bool holds_git(const fs::path& dir) { return fsx::exists(dir / ".git"); }

bool holds_root_marker(const fs::path& dir) { return holds_git(dir) || fsx::exists(dir / "memory"); }

// `text` with CR LF pairs and lone CRs turned into LF.
std::string unify_newlines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

}  // namespace

fs::path get_repo_root(const std::optional<fs::path>& start_path) {
  const fs::path start = fsx::resolve(start_path.value_or("."));
  // The file-system root is its own parent; the loop stops before testing it.
  for (fs::path current = start; current != fsx::parent(current); current = fsx::parent(current)) {
    if (holds_root_marker(current)) return current;
  }
  return start;
}

fs::path get_repo_root_or_parent(const fs::path& path) {
  fs::path repo_root = get_repo_root(path);
  if (holds_root_marker(repo_root)) return repo_root;
  return fsx::resolve(fsx::parent(path));
}

bool is_git_repo(const std::optional<fs::path>& path) {
  return holds_git(get_repo_root(path.value_or(".")));
}

bool has_git() {
  try {
    return process::run({"git", "rev-parse", "--is-inside-work-tree"}).exit_code == 0;
  } catch (const plovet::base::FileNotFoundError&) {
    return false;
  }
}

std::optional<std::string> run_command(const std::vector<std::string>& cmd,
                                       const std::optional<fs::path>& cwd, bool capture,
                                       bool check) {
  process::Options options;
  options.cwd = cwd;
  options.capture = capture;
  const process::Result result = process::run(cmd, options);
  if (capture) {
    // Both streams are read as text, so undecodable bytes in either one fail the call.
    plovet::base::decode_utf8(result.out);
    plovet::base::decode_utf8(result.err);
  }
  if (check && result.exit_code != 0) return std::nullopt;
  if (!capture) return std::nullopt;
  return plovet::base::trim(unify_newlines(result.out));
}

}  // namespace plovet::core::utils
