#pragma once
// Passing termination signals on to a child's process group. A child that runs in a process group
// of its own (so that a time-out can kill everything it started) is outside the terminal's
// foreground group: Ctrl-C and a hang-up reach only the caller, and so does a termination request
// sent to the caller. A Relay catches those signals while the caller waits for such a child, sends
// them on to the child's group, and afterwards hands each one back to the caller's own handling.

#include <signal.h>
#include <sys/types.h>

namespace plovet::base::signal_relay {

// The signals a relay passes on: SIGHUP, SIGINT and SIGTERM.
sigset_t relayed_signals();

class Relay {
 public:
  // Catches each relayed signal that the process does not ignore (an ignored one stays ignored
  // and is never passed on). Relays may live at the same time, in one thread or several: the
  // first saves the process's dispositions and installs the catcher (with SA_RESTART, so other
  // threads' system calls are not cut short), the others share it. The process must not change
  // the dispositions of the relayed signals while a relay lives.
  // Throws OSError when a disposition cannot be read or set.
  Relay();
  // When the last live relay goes, puts the saved dispositions back and then raises, once, each
  // relayed signal that was caught while relays lived, so that the process's own handling goes
  // on: its handler runs before the destructor returns, or the default action ends the process.
  // A signal that the calling thread blocks stays pending until the thread unblocks it.
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // Sends process group `group` each relayed signal that was caught since this relay was made or
  // last passed signals on. The caller must not have reaped the group's leader yet: then the id
  // cannot have been given to another group.
  void pass_on(pid_t group);

 private:
  static constexpr int kRelayedCount = 3;
  unsigned seen_[kRelayedCount];
};

}  // namespace plovet::base::signal_relay
