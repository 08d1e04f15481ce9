#pragma once
// `talmeq-ostrel daemon start|stop|status|run`: the daemon of the repository the command runs
// in (the nearest folder upwards that holds ".git", else the current folder: the client's own
// rule), at the endpoint the client derives for it.

#include <filesystem>

namespace talmeq_ostrel::daemon_control {

// Each returns the exit status and prints its one line on standard output (errors on standard
// error).
//
// start: runs the daemon detached (own session, standard streams on /dev/null and
// <root>/.talmeq-ostrel/daemon.log) and returns once its socket accepts connections (0), or
// with the daemon's start-up error (1). A daemon already running is left alone (0).
int start();
// stop: asks the running daemon to end and waits until its process has ended (0, "stopped"),
// or reports that it is still ending once the wait is over (1). Only a process proven to be this
// repository's daemon is signalled (SIGTERM): the socket's peer is of this user, its own reply
// names the same pid and this root, and its program is a talmeq-ostrel; anything else listening
// at the endpoint is left alone (1, with the reason). Nothing at the endpoint is "not running"
// (0), unless a daemon process of the root still holds its lock (1).
int stop();
// status: 0 and the index status when the daemon answers, 1 when none runs.
int status();
// run: serves in the foreground until SIGTERM or SIGINT (0), 1 when it cannot start.
int run();

}  // namespace talmeq_ostrel::daemon_control
