// SPDX-License-Identifier: GPL-3.0-or-later
// One block of memory aligned to a large page and marked for large pages, handed
// out in pieces to the small tables that every node reads at random (the
// evaluation's caches), so that together they need one page entry.
#pragma once

#include <cstddef>

constexpr std::size_t LARGE_BLOCK_BYTES = 2 * 1048576;

// A zeroed piece of `bytes`, aligned to a cache line, kept for the process's life.
// Once the block is used up, or when it cannot be had, the piece comes from the
// ordinary allocator, on a cache line as well (fatal on failure, as my_malloc).
void *large_block_take(std::size_t bytes);
