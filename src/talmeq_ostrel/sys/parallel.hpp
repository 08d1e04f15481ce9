#pragma once
// Work spread over a few threads, for loops whose steps do not depend on each other.

#include <atomic>
#include <cstddef>
#include <exception>
#include <future>
#include <vector>

namespace talmeq_ostrel {

// Calls `body(i)` for every i below `count`, spread over `jobs` threads (the caller's one of
// them). An exception of a body reaches the caller once every thread has stopped; the bodies not
// started yet are then not run.
template <typename Body>
void parallel_for(std::size_t count, unsigned jobs, const Body& body) {
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < count; i = next++) body(i);
  };
  std::vector<std::future<void>> threads;
  for (unsigned t = 1; t < jobs && t < count; ++t)
    threads.push_back(std::async(std::launch::async, worker));
  std::exception_ptr failure;
  try {
    worker();
  } catch (...) {
    failure = std::current_exception();
    next = count;
  }
  for (auto& t : threads) {
    try {
      t.get();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace talmeq_ostrel
