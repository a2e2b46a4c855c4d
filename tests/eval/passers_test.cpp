// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "eval/passers.h"
#include "eval_fixture.h"

namespace {

struct PasserCase {
  const char *fen;
  bool new_eval;
  int opening;
  int endgame;
};

ScorePair passer_terms(const char *fen, bool new_eval) {
  Board board = board_of(fen);
  ScorePair pair{0, 0};
  PawnEntry pawns = pawn_probe(board);
  if (new_eval) {
    passer_eval_new(board, pawns, pair);
  } else {
    passer_eval_standard(board, pawns, pair);
  }
  return pair;
}

TEST(PassedPawns, BothEvaluators) {
  eval_setup();
  const PasserCase cases[] = {
      // e6 alone, rooks on both sides, kings far: opening 10 + (60 * 154 + 128) / 256;
      // endgame 20 + the advance (safe: +60) and king distances e7-h1 (6 * 20) and
      // e7-c1 (6 * 5): delta 120 + 60 + 120 - 30 = 270 -> (270 * 154 + 128) / 256 = 162.
      {"r7/8/4P3/8/8/8/8/R1K4k w - - 0 1", false, 46, 20 + 162},
      // The enemy king right in front: no endgame part at all.
      {"r7/4k3/4P3/8/8/8/8/R1K5 w - - 0 1", false, 46, 0},
      // New evaluator: unstoppable on the seventh in a pawn ending, 25 * 800 / 36.
      {"8/4P3/8/8/8/8/k7/7K w - - 0 1", true, 555, 555},
      // New evaluator: front square holds the enemy king directly in front: off 2 - 1;
      // g = 4, opening 2, endgame 6 + 2 * 2 * (2 * 0 - 4).
      {"8/8/8/4k3/4P3/8/8/4K2r w - - 0 1", true, 2, 6 - 16},
      // Black's passer mirrors White's: the same pawn on e3 for Black.
      {"R1k4K/8/8/8/8/4p3/8/r7 b - - 0 1", false, -46, -(20 + 162)},
  };
  for (const PasserCase &c : cases) {
    ScorePair p = passer_terms(c.fen, c.new_eval);
    EXPECT_EQ(p.opening, c.opening) << c.fen;
    EXPECT_EQ(p.endgame, c.endgame) << c.fen;
  }
}

TEST(PassedPawns, SecondRankScoresLikeThird) {
  eval_setup();
  // b = 1 on both ranks (rank - 2 would give 0 on the second); the opening has no king term.
  ScorePair second = passer_terms("7k/8/8/8/8/8/4P3/r3K3 w - - 0 1", true);
  ScorePair third = passer_terms("7k/8/8/8/8/4P3/8/r3K3 w - - 0 1", true);
  EXPECT_EQ(second.opening, third.opening);
  EXPECT_EQ(second.opening, 4 * 2 / 4);
}

TEST(PassedPawns, WeightScalesBoth) {
  eval_setup({{"Passed Pawns", "50"}});
  ScorePair p = passer_terms("r7/4k3/4P3/8/8/8/8/R1K5 w - - 0 1", false);
  EXPECT_EQ(p.opening, 46 * 128 / 256);
}

}  // namespace
