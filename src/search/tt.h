// SPDX-License-Identifier: GPL-3.0-or-later
// The transposition table: buckets of four 16-byte entries, aged per search.
#pragma once

#include <cstdint>

// Entries a key may use: those from its index on.
constexpr int TT_BUCKET_SIZE = 4;

// Caches search results by position: the key's low bits pick a bucket and its high 32 bits
// identify the entry. Move, lower bound and upper bound each carry their own depth, so one entry
// can combine results from different searches.
struct TransEntry {
  uint32_t check;
  uint16_t move;
  int8_t depth_max;
  uint8_t age;
  int8_t depth_of_move;
  uint8_t spare;
  int8_t depth_of_lower;
  int8_t depth_of_upper;
  int16_t lower;
  int16_t upper;
};
static_assert(sizeof(TransEntry) == 16, "a table entry is 16 bytes without gaps");

struct TransTable {
  TransEntry *entries;
  uint32_t entry_count;
  // A bucket may start at any index up to this mask, so entry_count includes three extra entries
  // for the last one.
  uint32_t index_mask;
  int age;
  // Searches since an age, modulo 16: at age 2, an entry of age 15 has gap 3.
  int age_gap[16];
  uint32_t fresh_count;
  uint64_t probes;
  uint64_t probe_hits;
  uint64_t stores;
  uint64_t store_hits;
  uint64_t store_evictions;
};

// What a probe hands back.
struct TransProbe {
  int move;
  int depth_of_lower;
  int depth_of_upper;
  int lower;
  int upper;
};

extern TransTable trans_table;

void tt_setup();
void tt_create();
void tt_destroy();
void tt_wipe();
void tt_set_age(int age);
void tt_next_age();
void tt_put(uint64_t key, int move, int depth, int lower, int upper);
bool tt_get(uint64_t key, TransProbe &found);
// Starts loading a key's bucket, which may span two cache lines, so that the
// child's first tests run while the table's memory answers.
inline void tt_prefetch(uint64_t key) {
  const TransEntry *bucket = trans_table.entries + (static_cast<uint32_t>(key) & trans_table.index_mask);
  __builtin_prefetch(bucket);
  __builtin_prefetch(bucket + TT_BUCKET_SIZE - 1);
}
void uci_send_hashfull();
