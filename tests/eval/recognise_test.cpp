// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "eval/recognise.h"
#include "eval_fixture.h"

namespace {

struct RecogniseCase {
  const char *fen;
  int white_scale;  // after the recognisers and the material entry's minimum,
  int black_scale;  // as the evaluation uses them
};

TEST(Recognisers, ScaleFactorsOfDrawishEndings) {
  eval_setup();
  const RecogniseCase cases[] = {
      // h-pawn and a light bishop that cannot control h8, defending king on h8.
      {"7k/8/8/8/8/8/7P/5BK1 w - - 0 1", 0, 0},
      // The same against a knight: the corner rule gives 0, then the king in front of
      // the pawn on a square the bishop does not cover gives 1, which replaces it.
      {"n6k/8/8/7P/8/8/8/3BK3 w - - 0 1", 1, 0},
      // The king beside the corner, off the pawn's file: the corner rule's 0 stands.
      {"n7/6k1/8/7P/8/8/8/3BK3 w - - 0 1", 0, 0},
      // The bishop on h8's colour: neither rule fires, the entry's 4 stays.
      {"n6k/8/8/7P/8/8/8/2B1K3 w - - 0 1", 4, 0},
      // KBPKB: the corner rule gives White 0, the opposite-bishop rule then sets both
      // to 1, and Black keeps the entry's 0.
      {"1k6/8/P7/8/4b3/8/8/2B1K3 w - - 0 1", 1, 0},
      {"1k6/8/P7/8/8/8/4b3/2B1K3 w - - 0 1", 0, 0},
      // A dark bishop controls h8 (a1's colour): the ending is won, nothing changes.
      {"7k/8/8/8/8/8/7P/2B3K1 w - - 0 1", 16, 0},
      // Defending king two squares from the corner: nothing changes.
      {"8/8/6k1/8/8/8/7P/5BK1 w - - 0 1", 16, 0},
      // KBPKN: king in front of the pawn on a square the bishop does not control.
      {"n7/8/3k4/8/3P4/8/8/4KB2 w - - 0 1", 1, 0},
      // The same for Black, ranks counted from Black's side: White king d5 qualifies,
      {"5b1k/8/3p4/3K4/8/8/8/N7 b - - 0 1", 0, 1},
      // White king d7 does not.
      {"5b1k/3K4/3p4/8/8/8/8/N7 b - - 0 1", 0, 4},
      // KNPKB: king in front of a pawn on the sixth; on the seventh nothing changes.
      {"8/1k6/1P6/8/8/8/8/N3K2b w - - 0 1", 1, 0},
      {"1k6/1P6/8/8/8/8/8/N3K2b w - - 0 1", 4, 0},
      // KNPK: only the rook-pawn rule applies (a7, king next to a8).
      {"k7/P7/8/8/8/8/8/N3K3 w - - 0 1", 1, 0},
      {"8/1k6/1P6/8/8/8/8/N3K3 w - - 0 1", 16, 0},
      // KRPKR: defending king on the promotion square, its rook on the long side.
      {"1k6/8/7r/1P6/8/8/8/4K2R w - - 0 1", 1, 1},
      // The same with the pawn on the g-file (mirrored left-right).
      {"6k1/8/r7/6P1/8/8/8/R3K3 w - - 0 1", 1, 1},
      // KPKQ, pawn a7 with its king on b8, queen side to move: its king 5 from a8 draws,
      {"1K6/P7/8/8/5k2/7q/8/8 b - - 0 1", 1, 1},
      // 4 away does not, unless the pawn side is to move (one tempo less).
      {"1K6/P7/8/8/4k3/7q/8/8 b - - 0 1", 16, 16},
      {"1K6/P7/8/8/4k3/7q/8/8 w - - 0 1", 1, 1},
      // KPKQ, pawn c7 with its king on a8 or e8: the distance from c8 counts with
      // either side to move; the queen's file only with the queen side to move.
      {"K7/2P5/8/8/7k/8/7q/8 w - - 0 1", 1, 1},
      {"K7/2P5/8/8/7k/8/7q/8 b - - 0 1", 16, 16},
      {"K7/2P5/8/8/7k/8/1q6/8 b - - 0 1", 1, 1},
      {"K7/2P5/8/3k4/8/8/7q/8 w - - 0 1", 16, 16},
      {"4K3/2P5/8/8/8/7k/q7/8 w - - 0 1", 1, 1},
      {"4K3/2P5/8/8/8/7k/q7/8 b - - 0 1", 16, 16},
      {"4K3/2P5/8/8/8/7k/3q4/8 b - - 0 1", 1, 1},
      {"4K3/2P5/8/3k4/8/8/q7/8 w - - 0 1", 16, 16},
      // KPKQ for Black (the pawn side): the same rule, mirrored.
      {"8/8/7Q/4K3/8/8/p7/1k6 w - - 0 1", 16, 16},
      {"8/8/7Q/4K3/8/8/p7/1k6 b - - 0 1", 1, 1},
      // KPKB: the bishop controls the pawn's path: both 1, and Black keeps the entry's 0.
      {"4k3/8/8/8/8/8/4P3/4K2b w - - 0 1", 1, 0},
      // KPKN: the knight stands a knight's move from the path.
      {"4k3/8/8/8/8/8/1P6/4K1n1 w - - 0 1", 8, 0},
      {"4k3/8/8/8/8/8/1P6/2n1K3 w - - 0 1", 1, 0},
      // KBPKB with bishops of opposite colours controlling the path.
      {"4k3/8/8/8/8/8/4P3/2B1K1b1 w - - 0 1", 1, 0},
  };
  for (const RecogniseCase &c : cases) {
    Board board = board_of(c.fen);
    MaterialEntry m = material_probe(board);
    int scale[2] = {m.scale[0], m.scale[1]};
    eval_recognise_draws(board, m, pawn_probe(board), scale);
    EXPECT_EQ(std::min(scale[0], int{m.scale[0]}), c.white_scale) << c.fen;
    EXPECT_EQ(std::min(scale[1], int{m.scale[1]}), c.black_scale) << c.fen;
  }
}

// The corner rule's 0 replaced by 1 leaves White a sixteenth of its advantage.
TEST(Recognisers, ALaterRuleLeavesTheBetterSideItsSixteenth) {
  eval_setup();
  int score = eval_full("n6k/8/8/7P/8/8/8/3BK3 w - - 0 1");
  EXPECT_GT(score, 0);
  EXPECT_LT(score, 30);
}

}  // namespace
