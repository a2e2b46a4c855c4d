// SPDX-License-Identifier: GPL-3.0-or-later
// Finished evaluations by position key. The piece pass and what follows it are
// the costly part of an evaluation; a position that reaches them again (a
// transposition, or a node whose static value is asked for twice) takes the
// score it had the first time, the very same number.
#pragma once

#include <cstdint>

// One 64-bit word an entry: the upper 48 bits of the salted key as the lock,
// the score in the lower 16 (the cached part is always within +/- 29744).
constexpr int EVAL_CACHE_BITS = 15;
constexpr int EVAL_CACHE_ENTRIES = 1 << EVAL_CACHE_BITS;  // 8 bytes each: 256 KB
constexpr uint64_t EVAL_CACHE_SCORE_MASK = 0xFFFF;

extern uint64_t eval_cache[EVAL_CACHE_ENTRIES];
extern uint64_t eval_cache_salt;

// Every entry becomes a stranger: called whenever something the evaluation reads
// (its parameters, its tables, the bitbase library) may have changed.
void eval_cache_forget();

inline uint64_t &eval_cache_slot(uint64_t key) { return eval_cache[key & (EVAL_CACHE_ENTRIES - 1)]; }
// The lock of a key under the current salt: entries of an earlier salt never match.
inline uint64_t eval_cache_lock(uint64_t key) { return (key ^ eval_cache_salt) & ~EVAL_CACHE_SCORE_MASK; }
inline bool eval_cache_holds(uint64_t entry, uint64_t lock) { return (entry & ~EVAL_CACHE_SCORE_MASK) == lock; }
inline int eval_cache_score(uint64_t entry) { return static_cast<int16_t>(entry & EVAL_CACHE_SCORE_MASK); }
inline uint64_t eval_cache_entry(uint64_t lock, int score) {
  return lock | (static_cast<uint64_t>(score) & EVAL_CACHE_SCORE_MASK);
}
