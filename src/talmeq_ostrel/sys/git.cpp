// The git runner: a child process in the work tree, its input from a file in memory.

#include "talmeq_ostrel/sys/git.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/process.hpp"
#include "plovet/base/unique_fd.hpp"

namespace talmeq_ostrel::git {

namespace {

namespace process = plovet::base::process;

// A file in memory that holds `text`, read from its start.
plovet::base::UniqueFd input_file(const std::string& text) {
  // When memfd_create fails the descriptor is empty, so the write loop and the seek are skipped
  // and the empty descriptor is returned.
  plovet::base::UniqueFd fd(::memfd_create("git-input", MFD_CLOEXEC));
  std::size_t done = 0;
  // A write may take only part of the text, so the loop goes on until all is written. EINTR is
  // retried, and a failed or zero write gives an empty descriptor, which makes run answer nullopt.
  while (fd && done < text.size()) {
    ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    done += static_cast<std::size_t>(n);
  }
  // Rewinding lets git read the text from its first byte. An empty text still gives a usable empty
  // file.
  if (fd && ::lseek(fd.get(), 0, SEEK_SET) != 0) return {};
  return fd;
}

std::vector<std::string> git_argv(const std::vector<std::string>& args) {
  // core.quotepath=off makes git print non-ASCII paths as they are rather than as quoted octal
  // escapes.
  std::vector<std::string> argv{"git", "--no-pager", "-c", "core.quotepath=off"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// git's first line on standard error that reports an error ("fatal: ..." or "error: ...", ahead
// of any warning), else its first line that is not blank; "" when it printed nothing.
std::string first_error_line(std::string_view err) {
  std::string first;
  while (!err.empty()) {
    // With no newline left, find gives npos and substr takes the rest; the min keeps remove_prefix
    // within the text. For "warning: a\nfatal: b\n", "warning: a" is kept and "fatal: b" is
    // returned.
    std::string_view line = err.substr(0, err.find('\n'));
    err.remove_prefix(std::min(err.size(), line.size() + 1));
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("fatal: ") || line.starts_with("error: ")) return std::string(line);
    if (first.empty()) first = line;
  }
  return first;
}

// Why a run that did not end well failed, for Failed.
std::string failure_of(const process::Result& result, std::chrono::milliseconds timeout) {
  // A time-out is reported first, whatever git printed. The seconds are truncated: 1500 ms reads
  // "1 seconds".
  if (result.timed_out)
    return "git did not finish within " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) +
           " seconds";
  std::string line = first_error_line(result.err);
  if (!line.empty()) return line;
  if (result.signal != 0) return "git was ended by signal " + std::to_string(result.signal);
  return "git ended with status " + std::to_string(result.exit_code);
}

}  // namespace

std::string output(const fs::path& root, const std::vector<std::string>& args,
                   std::chrono::milliseconds timeout) {
  auto result = process::run(git_argv(args), {.cwd = root, .timeout = timeout});
  if (!result.ok()) throw Failed(failure_of(result, timeout));
  return std::move(result.out);
}

bool has_head(const fs::path& root) {
  return run(root, {"rev-parse", "--verify", "--quiet", "HEAD"}).has_value();
}

std::optional<std::string> run(const fs::path& root, const std::vector<std::string>& args,
                               bool one_means_none, const std::optional<std::string>& input) {
  std::vector<std::string> argv = git_argv(args);
  try {
    process::Options options{.cwd = root, .timeout = std::chrono::minutes(5)};
    plovet::base::UniqueFd stdin_file;
    if (input) {
      stdin_file = input_file(*input);
      if (!stdin_file) return std::nullopt;
      options.stdin_fd = stdin_file.get();
    }
    auto result = process::run(argv, options);
    // The timed_out check keeps a run killed at the time limit with status 1 from passing as
    // "found nothing".
    if (one_means_none && result.exit_code == 1 && !result.timed_out) return "";
    if (!result.ok()) return std::nullopt;
    return result.out;
  } catch (const plovet::base::OSError&) {
    return std::nullopt;
  }
}

std::optional<std::set<std::string>> ignored_folders(const fs::path& root,
                                                     const std::vector<std::string>& folders) {
  std::set<std::string> ignored;
  if (folders.empty()) return ignored;
  std::string input;
  // The trailing "/" lets git match rules that apply only to folders, and with -z the names are
  // NUL-separated, so a name holding a newline survives. {"build", "src/gen"} becomes
  // "build/\0src/gen/\0".
  for (const auto& folder : folders) input.append(folder).append("/").push_back('\0');
  // check-ignore ends with status 1 when nothing is ignored, which gives an empty text and an
  // empty set.
  auto out = run(root, {"check-ignore", "--stdin", "-z"}, true, input);
  if (!out) return std::nullopt;
  for (std::size_t start = 0; start < out->size();) {
    // A last entry without a trailing NUL makes find give npos, and the min clamps it to the end.
    std::size_t end = std::min(out->find('\0', start), out->size());
    std::string path = out->substr(start, end - start);
    if (path.ends_with('/')) path.pop_back();
    if (!path.empty()) ignored.insert(std::move(path));
    start = end + 1;
  }
  return ignored;
}

}  // namespace talmeq_ostrel::git
