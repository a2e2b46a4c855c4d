// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/large_block.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/util.h"

namespace {

// Hands out zeroed pieces by advancing an offset through one block, which is allocated at the
// first call. A request that does not fit gets its own allocation and leaves the offset alone, so
// a later, smaller one may still fit.
constexpr std::size_t CACHE_LINE = 64;

char *block = nullptr;
std::size_t block_used = 0;
bool block_refused = false;

}  // namespace

void *large_block_take(std::size_t bytes) {
  // Rounding up, 100 to 128 for example, keeps the next piece's offset on a cache line.
  bytes = (bytes + CACHE_LINE - 1) / CACHE_LINE * CACHE_LINE;
  if (block == nullptr && !block_refused) {
    block = static_cast<char *>(std::aligned_alloc(LARGE_BLOCK_BYTES, LARGE_BLOCK_BYTES));
    if (block == nullptr) {
      block_refused = true;
    } else {
      // Only a hint: on small pages the tables work the same.
      madvise(block, LARGE_BLOCK_BYTES, MADV_HUGEPAGE);
    }
  }
  if (block != nullptr && bytes <= LARGE_BLOCK_BYTES - block_used) {
    void *piece = block + block_used;
    block_used += bytes;
    return std::memset(piece, 0, bytes);
  }
  void *piece = std::aligned_alloc(CACHE_LINE, bytes);
  if (piece == nullptr) my_error_exit("large_block_take(): aligned_alloc(): %s\n", std::strerror(errno));
  return std::memset(piece, 0, bytes);
}
