// Finished evaluations by position key. The piece pass and what follows it are
// the costly part of an evaluation; a position that reaches them again (a
// transposition, or a node whose static value is asked for twice) takes the
// score it had the first time, the very same number.
#pragma once

#include <cstdint>

constexpr int EVAL_CACHE_BITS = 14;
constexpr int EVAL_CACHE_ENTRIES = 1 << EVAL_CACHE_BITS;  // 16 bytes each: 256 KB

struct EvalCacheEntry {
  uint64_t lock;
  int32_t score;
  int32_t spare;
};
static_assert(sizeof(EvalCacheEntry) == 16);

extern EvalCacheEntry eval_cache[EVAL_CACHE_ENTRIES];
extern uint64_t eval_cache_salt;

// Every entry becomes a stranger: called whenever something the evaluation reads
// (its parameters, its tables, the bitbase library) may have changed.
void eval_cache_forget();

inline EvalCacheEntry &eval_cache_slot(uint64_t key) { return eval_cache[key & (EVAL_CACHE_ENTRIES - 1)]; }
// The lock of a key under the current salt: entries of an earlier salt never match.
inline uint64_t eval_cache_lock(uint64_t key) { return key ^ eval_cache_salt; }
