#pragma once
// A ctags that takes its time, for tests of a daemon busy in a long refresh: a shell script named
// `ctags` in a folder of its own, to put first on PATH before the daemon starts. It finds no tags.
// While the gate file exists, each run first leaves the "started" file beside it and then sleeps
// for `seconds`, deaf to SIGTERM and SIGINT (as a ctags deep in a large batch would be); without
// the gate it ends at once, so the daemon's first build is quick.
//
//   SlowCtags ctags(4);
//   EnvGuard path("PATH", ctags.dir().string() + ":" + getenv("PATH"));
//   ... start the daemon ...
//   ctags.open_gate();  ... change files ...  ctags.wait_started();

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.hpp"

namespace plovet::testing {

class SlowCtags {
 public:
  explicit SlowCtags(int seconds) {
    fs::path script = dir_ / "bin/ctags";
    write_file(script, "#!/bin/sh\ntrap '' TERM INT\ncat >/dev/null\nif [ -e '" + gate().string() +
                           "' ]; then : > '" + started().string() + "'; sleep " +
                           std::to_string(seconds) + "; fi\nexit 0\n");
    ::chmod(script.c_str(), 0755);
  }
  // The folder to put first on PATH.
  fs::path dir() const { return dir_ / "bin"; }
  // From now on every run is slow.
  void open_gate() { write_file(gate(), ""); }
  // Waits (a minute at most) until a slow run has started; false when none did.
  bool wait_started() const {
    for (int i = 0; i < 600 && !fs::exists(started()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return fs::exists(started());
  }

 private:
  fs::path gate() const { return dir_ / "gate"; }
  fs::path started() const { return dir_ / "started"; }
  TempDir dir_;
};

}  // namespace plovet::testing
