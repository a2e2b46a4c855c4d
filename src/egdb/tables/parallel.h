// SPDX-License-Identifier: GPL-3.0-or-later
// Work shared among threads for the generator: a range of indexes cut into
// chunks that the threads take in turn. Whatever order they take them in, each
// chunk is done exactly once, so results that do not depend on the order come
// out the same with any number of threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// The number of threads the generator runs by default: one per core.
int bb_default_jobs();

// Calls work(first, end) on [0, count) in chunks of `chunk` indexes (the last
// may be shorter), on `jobs` threads; `work` also gets the thread's number.
template <typename Work>
void bb_parallel_for(int jobs, uint64_t count, uint64_t chunk, const Work &work) {
  uint64_t chunks = (count + chunk - 1) / chunk;
  if (jobs > static_cast<int>(chunks)) jobs = static_cast<int>(chunks);
  std::atomic<uint64_t> next{0};
  auto run = [&](int thread) {
    for (uint64_t c = next.fetch_add(1); c < chunks; c = next.fetch_add(1)) {
      uint64_t first = c * chunk;
      work(thread, first, first + chunk < count ? first + chunk : count);
    }
  };
  if (jobs <= 1) {
    run(0);
    return;
  }
  std::vector<std::thread> threads;
  for (int t = 1; t < jobs; ++t) threads.emplace_back(run, t);
  run(0);
  for (std::thread &thread : threads) thread.join();
}
