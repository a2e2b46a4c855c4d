// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "eval/pawns.h"
#include "eval_fixture.h"

namespace {

struct PawnCase {
  const char *fen;
  OptionList options;
  int opening;
  int endgame;
  int white_passed;  // bits by file a..h
  int white_single;  // relative cell of the front pawn, or 0
};

TEST(Pawns, StructureTermsAndFacts) {
  const PawnCase cases[] = {
      // Both sides' terms cancel.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {}, 0, 0, 0, 0},
      // Doubled isolated pawns: the front one doubled and isolated on an open file
      // (-30, -40), the rear one only isolated, its file being blocked (-10, -20).
      {"4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", {}, -40, -60, 1 << 4, 104},
      // A lone pawn on e5: isolated and open, passed, and the single-file pawn.
      {"4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", {}, -20, -20, 1 << 4, 136},
      // Candidate d2 (supported by c2 against c7) and Black's isolated, blocked c7:
      // the old formula gives (5, 10) on the second rank, the new one (1, 3).
      {"4k3/2p5/8/8/8/8/2PP4/4K3 w - - 0 1", {}, 5 + 10, 10 + 20, 0, 0},
      {"4k3/2p5/8/8/8/8/2PP4/4K3 w - - 0 1", {{"New Passed Pawn Eval", "true"}}, 1 + 10, 3 + 20, 0, 0},
      // Duo e4-f4 weighs with the e-file's pair and rank 4: 4 * 3 * 2 and 4 * 4 * 1.
      {"4k3/8/8/8/4PP2/8/8/4K3 w - - 0 1", {{"Pawn Duo", "true"}}, 24, 16, 3 << 4, 0},
      {"4k3/8/8/8/4PP2/8/8/4K3 w - - 0 1", {}, 0, 0, 3 << 4, 0},
      // Backward d3 on an open file, its advance held by e5 (-16, -10); c4 is passed and
      // unscored here; Black's e5 is isolated on an open file (-20, -20).
      {"4k3/8/8/4p3/2P5/3P4/8/4K3 w - - 0 1", {}, -16 + 20, -10 + 20, 1 << 2, 0},
      // Without e5 nothing holds d4, so d3 is not backward; c4 and e4 are candidates
      // on the fourth rank (10, 20) each, Black's d7 isolated and blocked (-10, -20).
      {"4k3/3p4/8/8/2P1P3/3P4/8/4K3 w - - 0 1", {}, 20 + 10, 40 + 20, 0, 0},
      // Pawn Structure at 50 % halves the score (weight 128).
      {"4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", {{"Pawn Structure", "50"}}, -10, -10, 1 << 4, 136},
  };
  for (const PawnCase &c : cases) {
    eval_setup(c.options);
    PawnEntry e = pawn_compute(board_of(c.fen));
    EXPECT_EQ(e.opening, c.opening) << c.fen;
    EXPECT_EQ(e.endgame, c.endgame) << c.fen;
    EXPECT_EQ(e.passed_files[0], c.white_passed) << c.fen;
    EXPECT_EQ(e.single_file[0], c.white_single) << c.fen;
  }
}

TEST(Pawns, SecondRankSingleFileAndColourWeights) {
  eval_setup();
  PawnEntry start = pawn_probe(board_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
  EXPECT_EQ(start.second_rank[0], 1);
  EXPECT_EQ(start.second_rank[1], 1);
  EXPECT_EQ(start.single_file[1], 0);
  // e5 (a dark square) is free to advance: half its weight (6 + 6)^2 / 2 = 72.
  PawnEntry lone = pawn_probe(board_of("4k3/8/8/4P3/8/8/8/4K3 w - - 0 1"));
  EXPECT_EQ(lone.colour_weight[0], 72 * 20 / 144 - 30);
  EXPECT_EQ(lone.colour_weight[1], -30);
  EXPECT_EQ(lone.colour_weight[2], -30);
  EXPECT_EQ(lone.second_rank[0], 0);
  // Black's single file is encoded in Black's own ranks: d4 is its fifth rank.
  PawnEntry black = pawn_probe(board_of("4k3/8/8/8/3p4/8/8/4K3 w - - 0 1"));
  EXPECT_EQ(black.single_file[1], (5 + 3) * 16 + 7);
  EXPECT_EQ(black.passed_files[1], 1 << 3);
  // An enemy pawn beside the file ahead of the rearmost pawn spoils the single file.
  PawnEntry spoiled = pawn_probe(board_of("4k3/8/4p3/8/3P4/8/8/4K3 w - - 0 1"));
  EXPECT_EQ(spoiled.single_file[0], 0);
}

TEST(Pawns, PawnlessBoardIsComputedNotTakenFromAnEmptySlot) {
  eval_setup();
  PawnEntry e = pawn_probe(board_of("4k3/8/8/8/8/8/8/3QK3 w - - 0 1"));
  EXPECT_EQ(e.colour_weight[0], -30);
  EXPECT_EQ(e.colour_weight[3], -30);
}

}  // namespace
