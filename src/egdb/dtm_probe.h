// SPDX-License-Identifier: GPL-3.0-or-later
// Distance-to-mate tables made by quarvel-egbb-gen --dtm, read for the engine:
// the sound tables of some directories, read block by block through a cache of
// a fixed number of bytes taken at once. Besides the cache only each table's
// block index stays in memory. A block that cannot be read or fails its check
// answers nothing for its positions and is not read again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "egdb/tables/board.h"
#include "egdb/tables/ending.h"

// What a probe answers when the tables cannot tell.
constexpr int DTM_PROBE_NONE = -1;
constexpr int DTM_PROBE_NO_EP = 64;

// Forgets every table and the cache.
void dtm_probe_reset();
// Registers the sound tables of a directory (an ending found in an earlier one
// keeps that one's table); returns how many it added. Only regular files are
// opened, and never in a way that can block.
int dtm_probe_add_directory(const char *directory);
// The most men (kings included) of a registered table; 0 with none.
int dtm_probe_max_men();
// The endings of the registered tables, as their tables store them; returns how
// many (at most `capacity`).
int dtm_probe_endings(BbSignature *out, int capacity);
// Closes every table but those of these endings.
void dtm_probe_keep(const BbSignature *signatures, int count);
// Sets up the cache within `bytes` (dropping the old one); false when it cannot.
bool dtm_probe_set_cache(std::size_t bytes);
// Frees the cache; probes answer nothing until one is set up again.
void dtm_probe_drop_cache();

// counts: White's pawns, knights, bishops, rooks and queens, then Black's. A
// positive table number when a table holds the material as White and Black
// stand, negative when it holds it with the colours exchanged, 0 when none does.
int dtm_probe_find_table(const int counts[10]);

// The position's distance code for the side to move (0 a draw, else the plies to
// mate + 1: even a win, odd a loss), or DTM_PROBE_NONE. `ep_square` (0..63 or
// DTM_PROBE_NO_EP) is the square a pawn of the side to move may capture on en
// passant; the tables hold no such rights, so the captures are looked at here.
int dtm_probe(const BbMen &men, int side, int ep_square);
