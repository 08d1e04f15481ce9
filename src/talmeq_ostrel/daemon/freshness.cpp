// The daemon's record of whether its index could be refreshed.

#include "talmeq_ostrel/daemon/freshness.hpp"

#include "talmeq_ostrel/index/indexer.hpp"

namespace talmeq_ostrel::daemon {

// A failure while already stale only replaces the reason: failures at `since` 100 and then 200
// keep the time worked out from 100, with the second reason.
void Freshness::failed(const std::string& reason, long long since) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string when = stale_ ? stale_->since : indexer::iso_utc(since);
  stale_ = engine::Staleness{reason, std::move(when)};
}

void Freshness::refreshed() {
  std::lock_guard<std::mutex> lock(mutex_);
  stale_.reset();
}

// Copies under the lock, so a reader gets a reason and time from the same failure while the
// refresher updates them.
std::optional<engine::Staleness> Freshness::stale() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stale_;
}

}  // namespace talmeq_ostrel::daemon
