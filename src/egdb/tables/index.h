// SPDX-License-Identifier: GPL-3.0-or-later
// Where a position stands in its table. The index is
//
//   king pair * (size of group 1 * ... * size of group n) + group 1 * ... + group n
//
// (mixed radix, group n the fastest). The king pair counts only kings apart,
// after the board is turned so that White's king stands in a1-d1-d4 (and, with
// White's king on the long diagonal, Black's king on or below it) when there are
// no pawns, or on files a to d when there are pawns. A group of k men of one kind
// and colour is the k-subset of its squares (pawns: of a2..h7) in colexicographic
// rank, so equal men are stored once. When both kings stand on the long diagonal
// of a pawnless ending the smaller of the two mirror images counts. Every position
// has exactly one index; indexes of no position (men on one square, or the
// mirror image that does not count) are stored as illegal.
#pragma once

#include <cstdint>

#include "egdb/tables/ending.h"

constexpr uint64_t BB_NO_INDEX = ~uint64_t{0};
// Identifies this scheme in the files.
constexpr uint32_t BB_INDEX_SCHEME = 1;

// Builds the tables; safe to call more than once.
void bb_index_init();

int bb_king_pairs(bool pawns);
// Positions with one side to move.
uint64_t bb_positions(const BbEnding &ending);

// The index of a position in table order, or BB_NO_INDEX when the kings touch
// or share a square. Men of one group must stand on different squares.
uint64_t bb_index(const BbEnding &ending, const uint8_t *squares);
// The position at an index (in table order; men may share squares); false
// beyond the table.
bool bb_decode(const BbEnding &ending, uint64_t index, uint8_t *squares);
