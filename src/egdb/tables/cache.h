// SPDX-License-Identifier: GPL-3.0-or-later
// The block cache of the bitbase library: blocks of values read from the files
// (decompressed), kept in a fixed amount of memory taken at once. A block may
// stand in one of sixteen places, the least recently used giving way: reading a
// block costs a hundred probes, so few ways would cost more than they save.
#pragma once

#include <cstddef>
#include <cstdint>

#include "egdb/tables/file.h"

struct BbCache;

// A cache of about `bytes` (at least sixteen blocks); null when memory is short.
BbCache *bb_cache_create(std::size_t bytes);
// A cache whose blocks, their keys, its scratch space and its decompression
// context together take at most `bytes`; null when that is less than sixteen
// blocks or memory is short.
BbCache *bb_cache_create_within(std::size_t bytes);
void bb_cache_free(BbCache *cache);
// Forgets every block (the tables were opened again).
void bb_cache_clear(BbCache &cache);
// The block's values, read if need be; null when the block cannot be read or is
// damaged (and then it is never read again until the cache is cleared).
// `number` tells the table apart from the others in the cache.
const uint8_t *bb_cache_block(BbCache &cache, const BbTable &table, int number, int side, uint32_t block);
