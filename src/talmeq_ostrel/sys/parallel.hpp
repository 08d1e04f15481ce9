#pragma once
// Work spread over a few threads, for loops whose steps do not depend on each other.

#include <atomic>
#include <cstddef>
#include <exception>
#include <future>
#include <vector>

namespace talmeq_ostrel {

// Calls `body(i)` for every i below `count`, spread over `jobs` threads (the caller's one of
// them). After a body throws, no thread starts another body; the exception (one of them, when
// bodies fail on several threads) reaches the caller once every thread has stopped.
template <typename Body>
void parallel_for(std::size_t count, unsigned jobs, const Body& body) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto worker = [&] {
    for (std::size_t i = next++; i < count && !failed; i = next++) {
      try {
        body(i);
      } catch (...) {
        failed = true;
        throw;
      }
    }
  };
  std::vector<std::future<void>> threads;
  for (unsigned t = 1; t < jobs && t < count; ++t)
    threads.push_back(std::async(std::launch::async, worker));
  std::exception_ptr failure;
  try {
    worker();
  } catch (...) {
    failure = std::current_exception();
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
