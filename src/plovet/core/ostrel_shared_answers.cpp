// The answers the scans of one run share (SharedAnswers).

#include "plovet/core/ostrel_shared_answers.hpp"

#include <atomic>
#include <stdexcept>

namespace plovet::core::ostrel_discovery {

namespace base = plovet::base;

namespace {

// The SharedAnswers that lives, if any.
std::atomic<SharedAnswers*> g_living{nullptr};

}  // namespace

// The compare-exchange claims the global slot only while it is empty, so constructing a second
// live instance throws and leaves the first in place.
SharedAnswers::SharedAnswers() {
  SharedAnswers* none = nullptr;
  if (!g_living.compare_exchange_strong(none, this))
    throw std::logic_error("answers are already shared");
}

SharedAnswers::~SharedAnswers() { g_living.store(nullptr); }

// The kept answer is looked up under the lock, but ask() runs outside it so a slow query holds no
// lock; emplace keeps an answer another thread stored in the meantime.
base::Value SharedAnswers::answer(const std::string& key, const std::function<base::Value()>& ask) {
  SharedAnswers* living = g_living.load();
  if (!living) return ask();
  {
    std::lock_guard lock(living->mutex_);
    auto kept = living->answers_.find(key);
    if (kept != living->answers_.end()) return kept->second;
  }
  base::Value fresh = ask();
  // Only successful answers are kept, so a failed query is asked again next time.
  if (base::truthy(base::member_or(fresh, "success", false))) {
    std::lock_guard lock(living->mutex_);
    living->answers_.emplace(key, fresh);
  }
  return fresh;
}

}  // namespace plovet::core::ostrel_discovery
