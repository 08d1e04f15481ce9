// Phoenix LiveView's client hooks.

#include "talmeq_ostrel/lang/typescript/liveview_hooks.hpp"

#include <string>

namespace talmeq_ostrel::lang::typescript {

namespace {

// The lifecycle names LiveView calls on a hook; a candidate's name must equal one exactly, case
// included.
constexpr std::string_view kCallbacks[] = {"mounted",   "beforeUpdate", "updated",
                                           "destroyed", "disconnected", "reconnected"};

}  // namespace

bool liveview_hook(const Candidate& candidate) {
  // Without a file reader no folder can be checked for mix.exs, so the candidate is rejected.
  if (candidate.kind != "method" || !candidate.read_file) return false;
  bool callback = false;
  for (std::string_view name : kCallbacks) callback = callback || name == candidate.name;
  if (!callback) return false;
  // Each holding folder is joined directly with "mix.exs"; the first one that reads makes the
  // method a hook.
  for (const std::string& folder : holding_folders(candidate.path))
    if (candidate.read_file(folder + "mix.exs")) return true;
  return false;
}

}  // namespace talmeq_ostrel::lang::typescript
