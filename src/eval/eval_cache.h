// SPDX-License-Identifier: GPL-3.0-or-later
// The piece pass's sums by position key. The piece pass is the costly part of an
// evaluation, and it reads the position alone, so a position that reaches it again
// (a transposition, or a node whose static value is asked for twice) takes the sums
// it had the first time. What the rest of the evaluation adds is computed anew at
// every hit: the passed-pawn terms read the exchange evaluation, whose ties between
// equal men follow the order of the men's lists, and so the path to the position.
#pragma once

#include <cstdint>


// The whole salted key as the lock, the piece pass's opening and endgame sums beside it.
struct EvalCacheEntry {
  uint64_t lock;
  int32_t opening;
  int32_t endgame;
};

constexpr int EVAL_CACHE_BITS = 14;
constexpr int EVAL_CACHE_ENTRIES = 1 << EVAL_CACHE_BITS;  // 16 bytes each: 256 KB

extern EvalCacheEntry eval_cache[EVAL_CACHE_ENTRIES];
extern uint64_t eval_cache_salt;

// Every entry becomes a stranger: called whenever something the evaluation reads
// (its parameters, its tables, the bitbase library) may have changed.
void eval_cache_forget();

inline EvalCacheEntry &eval_cache_slot(uint64_t key) { return eval_cache[key & (EVAL_CACHE_ENTRIES - 1)]; }
// The lock of a key under the current salt: entries of an earlier salt never match.
inline uint64_t eval_cache_lock(uint64_t key) { return key ^ eval_cache_salt; }
