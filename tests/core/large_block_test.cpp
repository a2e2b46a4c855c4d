// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Pieces are kept for the process's life: held here, they stay reachable.
void *kept[8];

bool all_zero(const void *piece, std::size_t bytes) {
  const unsigned char *p = static_cast<const unsigned char *>(piece);
  for (std::size_t i = 0; i < bytes; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

}  // namespace

// Pieces of odd sizes, then one larger than the whole block (which the ordinary
// allocator gives): each zeroed, on a cache line, and apart from the others even
// after the ones before were written over.
TEST(LargeBlock, PiecesAreZeroedAlignedAndApart) {
  const std::size_t sizes[] = {1, 63, 64, 100, 4096, 20 * 1000, LARGE_BLOCK_BYTES + 1};
  int count = 0;
  for (std::size_t bytes : sizes) {
    void *piece = large_block_take(bytes);
    ASSERT_NE(piece, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece) % 64, 0u) << bytes;
    EXPECT_TRUE(all_zero(piece, bytes)) << bytes;
    for (int i = 0; i < count; ++i) {
      const char *a = static_cast<const char *>(kept[i]);
      const char *b = static_cast<const char *>(piece);
      EXPECT_TRUE(b >= a + sizes[i] || b + bytes <= a) << bytes << " overlaps the piece of " << sizes[i];
    }
    std::memset(piece, 0xA5, bytes);
    kept[count++] = piece;
  }
}
