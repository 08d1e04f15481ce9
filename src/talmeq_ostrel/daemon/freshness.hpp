#pragma once
// Whether the daemon's index is as fresh as it keeps it: the refresher says when a refresh fails or
// is put off for long, and every connection reads it, so answers and index-status can say so.

#include <mutex>
#include <optional>
#include <string>

#include "talmeq_ostrel/tools/engine.hpp"

namespace talmeq_ostrel::daemon {

class Freshness {
 public:
  // The index could not be refreshed, for `reason`, since `since` (seconds since the epoch) when it
  // was fresh until now; an index stale already keeps the time it became so.
  void failed(const std::string& reason, long long since);
  // A refresh succeeded: the index is fresh.
  void refreshed();
  // Why and since when the index is stale; nullopt while it is fresh.
  std::optional<engine::Staleness> stale() const;

 private:
  mutable std::mutex mutex_;
  std::optional<engine::Staleness> stale_;
};

}  // namespace talmeq_ostrel::daemon
