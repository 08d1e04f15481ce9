// Phoenix LiveView's client hooks.

#include "talmeq_ostrel/lang/typescript/liveview_hooks.hpp"

#include <string>

namespace talmeq_ostrel::lang::typescript {

namespace {

constexpr std::string_view kCallbacks[] = {"mounted",   "beforeUpdate", "updated",
                                           "destroyed", "disconnected", "reconnected"};

}  // namespace

bool liveview_hook(const Candidate& candidate) {
  if (candidate.kind != "method" || !candidate.read_file) return false;
  bool callback = false;
  for (std::string_view name : kCallbacks) callback = callback || name == candidate.name;
  if (!callback) return false;
  std::string_view path = candidate.path;
  // Each folder that holds the file, the root last.
  for (size_t end = path.rfind('/');; end = path.rfind('/', end - 1)) {
    std::string folder = end == std::string_view::npos ? "" : std::string(path.substr(0, end + 1));
    if (candidate.read_file(folder + "mix.exs")) return true;
    if (end == std::string_view::npos || end == 0) return false;
  }
}

}  // namespace talmeq_ostrel::lang::typescript
