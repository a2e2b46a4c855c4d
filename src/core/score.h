// SPDX-License-Identifier: GPL-3.0-or-later
// The score scale shared by the search and the evaluation: centipawns from the
// side to move's point of view, with mates beyond every evaluation.
#pragma once

// A mate on the board at the root; also the bound of every search window.
constexpr int SCORE_MATE = 30000;
constexpr int SCORE_INFINITE = SCORE_MATE;
// The largest score that is not a mate: the evaluation, the bitbases aside, stays
// within +/- this, and everything beyond it is a mate score.
constexpr int SCORE_EVAL_LIMIT = 29744;
// No score yet: below every score a search returns.
constexpr int SCORE_NONE = -32767;

// The side to move mates at the given ply (counted from the root), or is mated there.
constexpr int score_mate_in(int ply) { return SCORE_MATE - ply; }
constexpr int score_mated_in(int ply) { return ply - SCORE_MATE; }
