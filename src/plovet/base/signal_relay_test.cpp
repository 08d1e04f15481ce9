/*
 * Tests Relay through real signals, with a counting handler, a guard that sets and restores a
 * disposition, and a reader of the current handler. Caught signals must reach the process only
 * when the last relay goes, ignored ones must stay ignored, and pass_on must reach a child's
 * group.
 */
#include "plovet/base/signal_relay.hpp"

#include <atomic>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plovet::base::signal_relay {
namespace {

std::atomic<int> g_handled{0};
extern "C" void count_handled(int) { ++g_handled; }

// Sets the disposition of `sig` for the guard's lifetime.
class DispositionGuard {
 public:
  DispositionGuard(int sig, void (*handler)(int)) : sig_(sig) {
    struct sigaction action {};
    action.sa_handler = handler;
    ::sigaction(sig_, &action, &saved_);
  }
  ~DispositionGuard() { ::sigaction(sig_, &saved_, nullptr); }
  DispositionGuard(const DispositionGuard&) = delete;
  DispositionGuard& operator=(const DispositionGuard&) = delete;

 private:
  int sig_;
  struct sigaction saved_ {};
};

void (*current_handler(int sig))(int) {
  struct sigaction action {};
  ::sigaction(sig, nullptr, &action);
  return action.sa_handler;
}

TEST(SignalRelay, HandsCaughtSignalsBackOnceTheLastRelayGoes) {
  DispositionGuard hup(SIGHUP, count_handled);
  g_handled = 0;
  {
    Relay outer;
    {
      Relay inner;
      ::raise(SIGHUP);
      ::raise(SIGHUP);
      EXPECT_EQ(g_handled, 0);
    }
    EXPECT_EQ(g_handled, 0);  // the outer relay still catches
    EXPECT_NE(current_handler(SIGHUP), count_handled);
  }
  // Two raises while relays lived give exactly one call, since the destructor raises each caught
  // signal once.
  EXPECT_EQ(g_handled, 1);
  EXPECT_EQ(current_handler(SIGHUP), count_handled);
}

TEST(SignalRelay, LeavesIgnoredSignalsAlone) {
  DispositionGuard term(SIGTERM, SIG_IGN);
  {
    Relay relay;
    EXPECT_EQ(current_handler(SIGTERM), SIG_IGN);
    ::raise(SIGTERM);
  }
  EXPECT_EQ(current_handler(SIGTERM), SIG_IGN);
}

TEST(SignalRelay, PassesCaughtSignalsOnToTheGroup) {
  // The child makes itself a group leader and the parent does the same for it, so the group exists
  // before pass_on whichever of them runs first.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setpgid(0, 0);
    while (true) ::pause();
  }
  ::setpgid(child, child);
  g_handled = 0;
  {
    DispositionGuard hup(SIGHUP, count_handled);
    Relay relay;
    ::raise(SIGHUP);
    relay.pass_on(child);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
    // The child died of SIGHUP while the relay still lived, and the parent's own handler has not
    // run yet.
    EXPECT_EQ(g_handled, 0);
  }
  EXPECT_EQ(g_handled, 1);
}

}  // namespace
}  // namespace plovet::base::signal_relay
