// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/tt.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "core/options.h"
#include "core/score.h"
#include "core/send.h"
#include "core/util.h"

TransTable trans_table;

namespace {

constexpr int DEPTH_NONE = -128;
constexpr int LOWER_NONE = -SCORE_INFINITE;
constexpr int UPPER_NONE = SCORE_INFINITE;

// Megabytes the table may take; the option's spin range.
constexpr long long HASH_MIN_MB = 4;
constexpr long long HASH_MAX_MB = 1024;
constexpr long long HASH_FALLBACK_MB = 16;

void entry_clear(TransEntry &e, int age) {
  e.check = 0;
  e.move = 0;
  e.depth_max = DEPTH_NONE;
  e.age = static_cast<uint8_t>(age);
  e.depth_of_move = DEPTH_NONE;
  e.spare = 0;
  e.depth_of_lower = DEPTH_NONE;
  e.depth_of_upper = DEPTH_NONE;
  e.lower = LOWER_NONE;
  e.upper = UPPER_NONE;
}

TransEntry *bucket_of(uint64_t key) {
  return trans_table.entries + (static_cast<uint32_t>(key) & trans_table.index_mask);
}

// An entry found again belongs to the current search from now on.
void entry_touch(TransEntry &e) {
  if (e.age != trans_table.age) {
    trans_table.fresh_count += 1;
    e.age = static_cast<uint8_t>(trans_table.age);
  }
}

void entry_update(TransEntry &e, int move, int depth, int lower, int upper) {
  trans_table.store_hits += 1;
  entry_touch(e);
  if (depth > e.depth_max) e.depth_max = static_cast<int8_t>(depth);
  if (move != 0 && depth >= e.depth_of_move) {
    e.depth_of_move = static_cast<int8_t>(depth);
    e.move = static_cast<uint16_t>(move);
  }
  if (lower > LOWER_NONE && depth >= e.depth_of_lower) {
    e.depth_of_lower = static_cast<int8_t>(depth);
    e.lower = static_cast<int16_t>(lower);
  }
  if (upper < UPPER_NONE && depth >= e.depth_of_upper) {
    e.depth_of_upper = static_cast<int8_t>(depth);
    e.upper = static_cast<int16_t>(upper);
  }
}

void entry_overwrite(TransEntry &e, uint32_t check, int move, int depth, int lower, int upper) {
  if (e.age == trans_table.age) {
    trans_table.store_evictions += 1;
  } else {
    trans_table.fresh_count += 1;
  }
  e.check = check;
  e.age = static_cast<uint8_t>(trans_table.age);
  e.depth_max = static_cast<int8_t>(depth);
  e.depth_of_move = static_cast<int8_t>(move != 0 ? depth : DEPTH_NONE);
  e.move = static_cast<uint16_t>(move);
  e.depth_of_lower = static_cast<int8_t>(lower > LOWER_NONE ? depth : DEPTH_NONE);
  e.lower = static_cast<int16_t>(lower);
  e.depth_of_upper = static_cast<int8_t>(upper < UPPER_NONE ? depth : DEPTH_NONE);
  e.upper = static_cast<int16_t>(upper);
}

// Every probe lands on a random bucket: with small pages nearly each one also
// misses the address cache. Aligned to a large page and marked for large
// pages, the table needs a few hundred page entries instead of thousands.
constexpr std::size_t LARGE_PAGE_BYTES = 2 * 1048576;

TransEntry *table_alloc(std::size_t bytes) {
  std::size_t rounded = (bytes + LARGE_PAGE_BYTES - 1) / LARGE_PAGE_BYTES * LARGE_PAGE_BYTES;
  void *memory = std::aligned_alloc(LARGE_PAGE_BYTES, rounded);
  // Only a hint: without large pages the table works the same.
  if (memory != nullptr) madvise(memory, rounded, MADV_HUGEPAGE);
  return static_cast<TransEntry *>(memory);
}

// The Hash option in megabytes, inside the spin's range: any text, however
// large or negative, gives a size the computation below can hold.
long long hash_megabytes() {
  const char *text = option_get("Hash");
  errno = 0;
  long long mb = std::strtoll(text, nullptr, 10);
  if (errno == ERANGE && mb > 0) mb = HASH_MAX_MB;
  if (mb < HASH_MIN_MB) mb = HASH_FALLBACK_MB;
  if (mb > HASH_MAX_MB) mb = HASH_MAX_MB;
  return mb;
}

// The smallest power of two strictly above the requested bytes, so the table
// takes the largest power of two not above the request.
uint64_t table_bytes(long long mb) {
  uint64_t requested = static_cast<uint64_t>(mb) * 1048576u;
  uint64_t p = 1;
  while (p <= requested) p *= 2;
  return p;
}

}  // namespace

void tt_setup() {
  trans_table.entries = nullptr;
  trans_table.entry_count = 0;
  trans_table.index_mask = 0;
  tt_set_age(0);
  tt_wipe();
}

void tt_create() {
  // A second creation replaces the table instead of leaking it.
  if (trans_table.entries != nullptr) tt_destroy();
  uint64_t bytes = table_bytes(hash_megabytes());
  uint64_t floor_bytes = table_bytes(HASH_MIN_MB);
  TransEntry *memory = nullptr;
  // A refused request halves the table rather than ending the process; only
  // the smallest table is fatal to miss.
  while (bytes > floor_bytes) {
    memory = table_alloc((bytes / 32 + TT_BUCKET_SIZE - 1) * sizeof(TransEntry));
    if (memory != nullptr) break;
    bytes /= 2;
  }
  if (memory == nullptr) {
    memory = static_cast<TransEntry *>(my_malloc((bytes / 32 + TT_BUCKET_SIZE - 1) * sizeof(TransEntry)));
  }
  trans_table.entries = memory;
  trans_table.entry_count = static_cast<uint32_t>(bytes / 32 + TT_BUCKET_SIZE - 1);
  trans_table.index_mask = static_cast<uint32_t>(bytes / 32 - 1);
  tt_wipe();
}

void tt_destroy() {
  my_free(trans_table.entries);
  trans_table.entries = nullptr;
  trans_table.entry_count = 0;
  trans_table.index_mask = 0;
}

void tt_wipe() {
  tt_set_age(0);
  // Clear the first entry, then keep doubling the cleared run with block
  // copies: wide stores instead of ten narrow ones per entry of a table of a
  // million entries or more.
  uint32_t count = trans_table.entry_count;
  if (count == 0) return;
  entry_clear(trans_table.entries[0], 0);
  for (uint32_t done = 1; done < count;) {
    uint32_t run = done < count - done ? done : count - done;
    std::memcpy(trans_table.entries + done, trans_table.entries, run * sizeof(TransEntry));
    done += run;
  }
}

void tt_set_age(int age) {
  trans_table.age = age & 15;
  for (int i = 0; i < 16; ++i) trans_table.age_gap[i] = (trans_table.age - i + 16) & 15;
  trans_table.fresh_count = 0;
  trans_table.probes = 0;
  trans_table.probe_hits = 0;
  trans_table.stores = 0;
  trans_table.store_hits = 0;
  trans_table.store_evictions = 0;
}

void tt_next_age() { tt_set_age((trans_table.age + 1) & 15); }

void tt_put(uint64_t key, int move, int depth, int lower, int upper) {
  trans_table.stores += 1;
  uint32_t check = static_cast<uint32_t>(key >> 32);
  TransEntry *bucket = bucket_of(key);
  TransEntry *victim = bucket;
  int victim_score = INT_MIN;  // below every entry's replacement score
  for (int i = 0; i < TT_BUCKET_SIZE; ++i) {
    TransEntry &e = bucket[i];
    if (e.check == check) {
      entry_update(e, move, depth, lower, upper);
      return;
    }
    // Older searches first, then the shallowest; the first of equals.
    int score = trans_table.age_gap[e.age] * 256 - e.depth_max;
    if (score > victim_score) {
      victim_score = score;
      victim = &e;
    }
  }
  entry_overwrite(*victim, check, move, depth, lower, upper);
}

bool tt_get(uint64_t key, TransProbe &found) {
  trans_table.probes += 1;
  uint32_t check = static_cast<uint32_t>(key >> 32);
  TransEntry *bucket = bucket_of(key);
  for (int i = 0; i < TT_BUCKET_SIZE; ++i) {
    TransEntry &e = bucket[i];
    if (e.check != check) continue;
    trans_table.probe_hits += 1;
    entry_touch(e);
    found.move = e.move;
    found.depth_of_lower = e.depth_of_lower;
    found.depth_of_upper = e.depth_of_upper;
    found.lower = e.lower;
    found.upper = e.upper;
    return true;
  }
  return false;
}

void uci_send_hashfull() {
  // No table yet reads as empty rather than as a division by zero.
  double fill = 0.0;
  if (trans_table.entry_count != 0) {
    fill = static_cast<double>(trans_table.fresh_count) / static_cast<double>(trans_table.entry_count) * 1000.0;
  }
  uci_send("info hashfull %.0f", fill);
}
