// SPDX-License-Identifier: GPL-3.0-or-later
// Distance-to-zeroing tables made by quarvel-egbb-gen --dtm (.qdtz), read for
// the engine beside the distance-to-mate tables of the same directories: block
// by block through a cache of its own, a damaged block answering nothing.
#pragma once

#include <cstddef>

#include "egdb/tables/board.h"

// What a probe answers when the tables cannot tell.
constexpr int DTZ_PROBE_NONE = -1;
constexpr int DTZ_PROBE_NO_EP = 64;

// Forgets every table and the cache.
void dtz_probe_reset();
// Registers the sound .qdtz tables of a directory (an ending found in an earlier
// one keeps that one's table); returns how many it added.
int dtz_probe_add_directory(const char *directory);
// How many tables are registered.
int dtz_probe_count();
// Sets up the cache within `bytes` (dropping the old one); false when it cannot.
bool dtz_probe_set_cache(std::size_t bytes);
void dtz_probe_drop_cache();

// The position's code for the side to move (a DTZ_ code of egdb/tables/file.h:
// the class under the fifty-move rule from a clock of 0, and the plies to the
// next zeroing move), or DTZ_PROBE_NONE. `ep_square` (0..63 or DTZ_PROBE_NO_EP)
// is the square a pawn of the side to move may capture on en passant.
int dtz_probe(const BbMen &men, int side, int ep_square);
