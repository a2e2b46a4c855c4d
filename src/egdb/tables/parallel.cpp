// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/tables/parallel.h"

#include <sched.h>

int bb_default_jobs() {
  // The cores this process may run on (taskset narrows them), not all the machine's.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}
