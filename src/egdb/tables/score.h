// SPDX-License-Identifier: GPL-3.0-or-later
// What a won position is worth to the engine, which takes the bitbase answer as
// its evaluation: a base far above any ordinary evaluation and below the mate
// scores, a bonus for the material the winner is ahead (so that every capture and
// promotion of the winner scores higher than the position before it), and a
// small progress term, so that the search has a way to go within an ending.
#pragma once

#include "egdb/tables/board.h"

constexpr int BB_WIN_BASE = 20000;
// Bonus per pawn unit of material the winner is ahead (queen 9, rook 5, bishop
// and knight 3, pawn 1), less one unit: KQK 2000, KRK 1000, KPK 0.
constexpr int BB_BONUS_PER_UNIT = 250;
// Progress stays below one unit, so that converting always scores higher; a
// lone pawn against a bare king keeps its wider range (it can only promote).
// Against pieces alone it may reach the worth of the loser's least piece, less
// the margin.
constexpr int BB_PROGRESS_MARGIN = 10;
constexpr int BB_PROGRESS_LIMIT = BB_BONUS_PER_UNIT - BB_PROGRESS_MARGIN;

// The winner's score in a won position (legal, winner's king and men included).
int bb_win_score(const BbMen &men, int winner);
