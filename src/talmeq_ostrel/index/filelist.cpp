#include "talmeq_ostrel/index/filelist.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/process.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/base/unique_fd.hpp"
#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::filelist {

namespace {

namespace process = plovet::base::process;

constexpr std::string_view kIndexFolder = store::INDEX_FOLDER;

// Folders a walk never enters: version control, dependencies, virtual environments, build output.
constexpr std::array<std::string_view, 12> kSkippedFolders{
    ".git",        ".hg",   ".svn", "node_modules", ".venv", "venv",
    "__pycache__", "build", "dist", "target",       ".tox",  kIndexFolder};

bool in_index_folder(std::string_view path) {
  return path == kIndexFolder ||
         (path.starts_with(kIndexFolder) && path.size() > kIndexFolder.size() &&
          path[kIndexFolder.size()] == '/');
}

std::vector<std::string> walk(const fs::path& root) {
  std::vector<std::string> paths;
  std::error_code ec;
  auto options = fs::directory_options::skip_permission_denied;
  for (auto it = fs::recursive_directory_iterator(root, options, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const auto& entry = *it;
    std::string name = entry.path().filename().string();
    if (entry.is_symlink(ec)) continue;
    if (entry.is_directory(ec)) {
      if (std::find(kSkippedFolders.begin(), kSkippedFolders.end(), name) != kSkippedFolders.end())
        it.disable_recursion_pending();
      continue;
    }
    if (!entry.is_regular_file(ec)) continue;
    paths.push_back(entry.path().lexically_relative(root).generic_string());
  }
  return paths;
}

// A file in memory that holds `text`, read from its start.
plovet::base::UniqueFd input_file(const std::string& text) {
  plovet::base::UniqueFd fd(::memfd_create("git-input", MFD_CLOEXEC));
  std::size_t done = 0;
  while (fd && done < text.size()) {
    ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    done += static_cast<std::size_t>(n);
  }
  if (fd && ::lseek(fd.get(), 0, SEEK_SET) != 0) return {};
  return fd;
}

}  // namespace

std::optional<std::string> run_git(const fs::path& root, const std::vector<std::string>& args,
                                   bool one_means_none, const std::optional<std::string>& input) {
  std::vector<std::string> argv{"git", "--no-pager", "-c", "core.quotepath=off"};
  argv.insert(argv.end(), args.begin(), args.end());
  try {
    process::Options options{.cwd = root, .timeout = std::chrono::minutes(5)};
    plovet::base::UniqueFd stdin_file;
    if (input) {
      stdin_file = input_file(*input);
      if (!stdin_file) return std::nullopt;
      options.stdin_fd = stdin_file.get();
    }
    auto result = process::run(argv, options);
    if (one_means_none && result.exit_code == 1 && !result.timed_out) return "";
    if (!result.ok()) return std::nullopt;
    return result.out;
  } catch (const plovet::base::OSError&) {
    return std::nullopt;
  }
}

bool in_git_work_tree(const fs::path& root) {
  auto out = run_git(root, {"rev-parse", "--is-inside-work-tree"});
  return out && out->starts_with("true");
}

Listing list_files(const fs::path& root) {
  std::vector<std::string> paths;
  // Outside a work tree git fails, and the walk takes over.
  std::optional<std::string> listed =
      run_git(root, {"ls-files", "-z", "-co", "--exclude-standard"});
  if (listed) {
    size_t start = 0;
    while (start < listed->size()) {
      size_t end = listed->find('\0', start);
      if (end == std::string::npos) end = listed->size();
      if (end > start) paths.emplace_back(listed->substr(start, end - start));
      start = end + 1;
    }
  } else {
    paths = walk(root);
  }
  std::erase_if(paths, [](const std::string& p) {
    return in_index_folder(p) || !plovet::base::is_valid_utf8(p);
  });
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return {std::move(paths), listed.has_value()};
}

}  // namespace talmeq_ostrel::filelist
