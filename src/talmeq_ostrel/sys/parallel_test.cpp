// parallel_for runs every body once, and after a body's exception starts no more of them.

#include "talmeq_ostrel/sys/parallel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace talmeq_ostrel {
namespace {

TEST(ParallelFor, RunsEveryBodyOnce) {
  for (unsigned jobs : {1u, 2u, 8u}) {
    std::vector<std::atomic<int>> runs(5000);
    parallel_for(runs.size(), jobs, [&](std::size_t i) { ++runs[i]; });
    for (const auto& r : runs) ASSERT_EQ(r.load(), 1) << jobs << " jobs";
  }
}

TEST(ParallelFor, StartsNoMoreBodiesAfterAnException) {
  // Body 0 fails; the others wait until it has begun to fail and then take a millisecond each,
  // so without the stop all of them would run (some seconds). The throw itself takes a while
  // (the first one in a process reads the unwind tables), and the bodies started meanwhile may
  // still run; each costs a millisecond, so they stay far below half.
  constexpr std::size_t COUNT = 4000;
  std::atomic<bool> failing{false};
  std::atomic<std::size_t> ran{0};
  auto body = [&](std::size_t i) {
    if (i == 0) {
      failing = true;
      throw std::runtime_error("body 0");
    }
    while (!failing) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++ran;
  };
  EXPECT_THROW(parallel_for(COUNT, 4, body), std::runtime_error);
  EXPECT_LT(ran.load(), COUNT / 2);
}

}  // namespace
}  // namespace talmeq_ostrel
