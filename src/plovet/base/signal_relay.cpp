#include "plovet/base/signal_relay.hpp"

#include <atomic>
#include <cerrno>
#include <mutex>

#include "plovet/base/errors.hpp"

namespace plovet::base::signal_relay {

namespace {

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGTERM};
constexpr int kCount = sizeof kSignals / sizeof kSignals[0];

// How often each relayed signal was caught. The catcher only counts, which is async-signal-safe
// with lock-free atomics; the waiting code reads the counts and does the rest.
std::atomic<unsigned> g_caught[kCount];
static_assert(std::atomic<unsigned>::is_always_lock_free);

// What the live relays share: the dispositions to put back, and the counts when they were saved.
struct Shared {
  std::mutex mutex;
  int live = 0;
  bool installed[kCount] = {};
  struct sigaction saved[kCount] = {};
  unsigned counts_at_install[kCount] = {};
};

Shared& shared() {
  static Shared state;
  return state;
}

extern "C" void count_signal(int sig) {
  for (int i = 0; i < kCount; ++i)
    if (kSignals[i] == sig) g_caught[i].fetch_add(1, std::memory_order_relaxed);
}

bool is_ignored(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

// Saves the dispositions and installs the catcher for each relayed signal not ignored.
void install(Shared& state) {
  struct sigaction catcher {};
  catcher.sa_handler = count_signal;
  catcher.sa_mask = relayed_signals();
  catcher.sa_flags = SA_RESTART;
  for (int i = 0; i < kCount; ++i) {
    if (::sigaction(kSignals[i], nullptr, &state.saved[i]) != 0) raise_os_error(errno);
    state.installed[i] = !is_ignored(state.saved[i]);
    state.counts_at_install[i] = g_caught[i].load();
  }
  for (int i = 0; i < kCount; ++i) {
    if (!state.installed[i]) continue;
    if (::sigaction(kSignals[i], &catcher, nullptr) == 0) continue;
    int error_number = errno;
    for (int j = 0; j < i; ++j)
      if (state.installed[j]) ::sigaction(kSignals[j], &state.saved[j], nullptr);
    raise_os_error(error_number);
  }
}

}  // namespace

sigset_t relayed_signals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int sig : kSignals) ::sigaddset(&set, sig);
  return set;
}

Relay::Relay() {
  static_assert(kCount == kRelayedCount);
  Shared& state = shared();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.live == 0) install(state);
  ++state.live;
  for (int i = 0; i < kCount; ++i) seen_[i] = g_caught[i].load();
}

Relay::~Relay() {
  int to_raise[kCount];
  int raise_count = 0;
  {
    Shared& state = shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (--state.live > 0) return;
    for (int i = 0; i < kCount; ++i) {
      if (!state.installed[i]) continue;
      ::sigaction(kSignals[i], &state.saved[i], nullptr);
      // Read after the disposition is back: a signal caught later goes to the process directly.
      if (g_caught[i].load() != state.counts_at_install[i]) to_raise[raise_count++] = kSignals[i];
    }
  }
  // Outside the lock: a handler of the process may itself start a run with a time-out.
  for (int i = 0; i < raise_count; ++i) ::raise(to_raise[i]);
}

void Relay::pass_on(pid_t group) {
  for (int i = 0; i < kCount; ++i) {
    unsigned count = g_caught[i].load();
    if (count == seen_[i]) continue;
    seen_[i] = count;
    ::kill(-group, kSignals[i]);
  }
}

}  // namespace plovet::base::signal_relay
