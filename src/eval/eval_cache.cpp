// SPDX-License-Identifier: GPL-3.0-or-later
#include "eval/eval_cache.h"

EvalCacheEntry eval_cache[EVAL_CACHE_ENTRIES];
uint64_t eval_cache_salt = 0x9E3779B97F4A7C15u;

void eval_cache_forget() {
  // A new multiple of the golden ratio: no entry locked under an earlier salt
  // matches a key under this one, short of a 64-bit coincidence.
  eval_cache_salt += 0x9E3779B97F4A7C15u * 2;
}
