#pragma once
// A code-index daemon served by a thread of the test's own process, with settings the test
// chooses (a short request time-out, a long refresh interval), at the endpoint clients derive.

#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>

#include "plovet/core/toolwire_endpoint.hpp"
#include "talmeq_ostrel/daemon/daemon.hpp"

namespace plovet::testing {

class DaemonThread {
 public:
  // Serves `settings` (its endpoint set from its root) and returns once the socket accepts
  // connections; a daemon that cannot start fails the test.
  explicit DaemonThread(talmeq_ostrel::daemon::Settings settings) {
    settings.endpoint = core::toolwire::daemon_endpoint(settings.root);
    std::future<void> ready = ready_.get_future();
    thread_ = std::thread([this, settings] {
      bool said_ready = false;
      try {
        talmeq_ostrel::daemon::serve(settings, [this, &said_ready] {
          said_ready = true;
          ready_.set_value();
        });
      } catch (...) {
        if (!said_ready) ready_.set_exception(std::current_exception());
      }
    });
    try {
      ready.get();
      started_ = true;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the daemon did not start: " << e.what();
    }
  }
  // Stops the daemon as SIGTERM does: the serving thread blocks the signal and reads it from its
  // signalfd, so the signal goes to that thread alone.
  ~DaemonThread() {
    if (started_) ::pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
  }
  DaemonThread(const DaemonThread&) = delete;
  DaemonThread& operator=(const DaemonThread&) = delete;

 private:
  std::promise<void> ready_;
  bool started_ = false;
  std::thread thread_;
};

}  // namespace plovet::testing
