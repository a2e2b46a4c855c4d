// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/tables/cache.h"

#include <cstdlib>
#include <cstring>

#include <zstd.h>

namespace {

constexpr int WAYS = 16;
constexpr uint64_t EMPTY = ~uint64_t{0};
constexpr uint64_t DAMAGED = uint64_t{1} << 63;

uint64_t key_of(int number, int side, uint32_t block) {
  return (static_cast<uint64_t>(number) << 33) | (static_cast<uint64_t>(side) << 32) | block;
}

}  // namespace

struct BbCache {
  uint64_t sets;
  uint64_t *key;     // by slot: EMPTY, or the block's key (with DAMAGED set for a block that failed)
  uint32_t *stamp;   // by slot: when it was last used
  uint32_t clock;
  uint8_t *values;   // BB_BLOCK_BYTES by slot
  uint8_t *scratch;  // the compressed bytes of the block being read
  void *context;
};

namespace {

BbCache *create_with_sets(uint64_t sets) {
  auto *cache = static_cast<BbCache *>(std::calloc(1, sizeof(BbCache)));
  if (cache == nullptr) return nullptr;
  uint64_t slots = sets * WAYS;
  cache->sets = sets;
  cache->key = static_cast<uint64_t *>(std::malloc(slots * sizeof(uint64_t)));
  cache->stamp = static_cast<uint32_t *>(std::calloc(slots, sizeof(uint32_t)));
  cache->values = static_cast<uint8_t *>(std::malloc(slots * BB_BLOCK_BYTES));
  cache->scratch = static_cast<uint8_t *>(std::malloc(BB_BLOCK_SCRATCH));
  cache->context = bb_block_context();
  if (cache->key == nullptr || cache->stamp == nullptr || cache->values == nullptr || cache->scratch == nullptr ||
      cache->context == nullptr) {
    bb_cache_free(cache);
    return nullptr;
  }
  // Taken now, so that the library's memory does not grow while the engine plays.
  std::memset(cache->values, 0, slots * BB_BLOCK_BYTES);
  bb_cache_clear(*cache);
  return cache;
}

}  // namespace

BbCache *bb_cache_create(std::size_t bytes) {
  uint64_t sets = bytes / (WAYS * std::size_t{BB_BLOCK_BYTES});
  return create_with_sets(sets == 0 ? 1 : sets);
}

BbCache *bb_cache_create_within(std::size_t bytes) {
  void *context = bb_block_context();
  std::size_t context_bytes = context != nullptr ? ZSTD_sizeof_DCtx(static_cast<ZSTD_DCtx *>(context)) : 0;
  bb_block_context_free(context);
  std::size_t fixed = sizeof(BbCache) + BB_BLOCK_SCRATCH + context_bytes;
  std::size_t per_set = WAYS * (std::size_t{BB_BLOCK_BYTES} + sizeof(uint64_t) + sizeof(uint32_t));
  if (bytes < fixed + per_set) return nullptr;
  return create_with_sets((bytes - fixed) / per_set);
}

void bb_cache_free(BbCache *cache) {
  if (cache == nullptr) return;
  std::free(cache->key);
  std::free(cache->stamp);
  std::free(cache->values);
  std::free(cache->scratch);
  if (cache->context != nullptr) bb_block_context_free(cache->context);
  std::free(cache);
}

void bb_cache_clear(BbCache &cache) {
  for (uint64_t slot = 0; slot < cache.sets * WAYS; ++slot) cache.key[slot] = EMPTY;
}

const uint8_t *bb_cache_block(BbCache &cache, const BbTable &table, int number, int side, uint32_t block) {
  uint64_t key = key_of(number, side, block);
  // The product's upper half depends on every bit of the key (the table and
  // side are in its upper half); its lower bits would not.
  uint64_t first = ((key * 0x9e3779b97f4a7c15ull) >> 32) % cache.sets * WAYS;
  uint64_t oldest = first;
  ++cache.clock;
  for (uint64_t slot = first; slot < first + WAYS; ++slot) {
    if ((cache.key[slot] & ~DAMAGED) == key) {
      cache.stamp[slot] = cache.clock;
      return cache.key[slot] & DAMAGED ? nullptr : cache.values + slot * BB_BLOCK_BYTES;
    }
    if (cache.key[slot] == EMPTY || (cache.key[oldest] != EMPTY && cache.stamp[slot] - cache.stamp[oldest] > (1u << 31)))
      oldest = slot;
  }
  uint8_t *values = cache.values + oldest * BB_BLOCK_BYTES;
  bool read = bb_block_read(table, side, block, values, cache.scratch, cache.context);
  cache.key[oldest] = read ? key : key | DAMAGED;
  cache.stamp[oldest] = cache.clock;
  return read ? values : nullptr;
}
