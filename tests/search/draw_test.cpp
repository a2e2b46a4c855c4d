// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "board/move.h"
#include "board/movetext.h"
#include "core/options.h"
#include "search/draw.h"
#include "uci/uci.h"

namespace {

class DrawTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { startup_tables(); }
  void SetUp() override { option_defaults(); }

  Board &set(const char *fen) {
    board_from_fen(board, fen);
    return board;
  }
  void play(const char *text) {
    Move m = move_parse(text, board);
    ASSERT_NE(m, NO_MOVE_CODE) << text;
    MoveUndo undo;
    board_play(board, undo, m);
  }

  Board board;
};

TEST_F(DrawTest, FiftyMoveRuleLetsAMateOnTheHundredthPlyStand) {
  struct Case {
    const char *fen;
    bool drawn;
  };
  const Case cases[] = {
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 100 80", false},  // mated at exactly 100
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 101 80", true},   // past 100, mate or not
      {"7k/8/6K1/8/8/8/8/6Q1 b - - 100 80", true},
      {"7k/8/6K1/8/8/8/8/6Q1 b - - 99 80", false},
      {"7k/8/6K1/8/8/8/8/6Q1 b - - 37 80", false},   // 37 zero keys are no repetition
  };
  for (const Case &c : cases) EXPECT_EQ(search_rule_draw(set(c.fen)), c.drawn) << c.fen;
}

TEST_F(DrawTest, RepetitionAtEvenDistancesOfFourOrMore) {
  set(OPENING_FEN);
  for (const char *m : {"g1f3", "g8f6", "f3g1"}) play(m);
  EXPECT_FALSE(search_rule_draw(board));
  play("f6g8");
  EXPECT_TRUE(search_rule_draw(board)) << "the start position four plies back";

  // Two plies back is never compared; six plies back is.
  set(OPENING_FEN);
  board.halfmove_clock = 6;
  board.history_len = 6;
  for (int i = 0; i < 6; ++i) board.key_history[i] = i + 1;
  board.key_history[4] = board.key_full;
  EXPECT_FALSE(search_rule_draw(board));
  board.key_history[0] = board.key_full;
  EXPECT_TRUE(search_rule_draw(board));
  board.halfmove_clock = 5;
  EXPECT_FALSE(search_rule_draw(board)) << "older than the last irreversible move";
}

TEST_F(DrawTest, RepetitionNeverLooksBeforeTheHistory) {
  // A history shorter than the clock: the entries before it are other fields of
  // the record, the key itself among them, and must not be read.
  set(OPENING_FEN);
  board.halfmove_clock = 20;
  for (int len = 0; len < 4; ++len) {
    board.history_len = len;
    for (int i = 0; i < len; ++i) board.key_history[i] = i + 1;
    EXPECT_FALSE(search_rule_draw(board)) << "history of " << len;
  }
}

TEST_F(DrawTest, KpkRulesOnNormalisedCells) {
  // Cells: pawn, own king, defending king; a1 = 68, +1 a file, +16 a rank.
  auto at = [](const char *square) { return square_parse(std::string(square).c_str()); };
  struct Case {
    const char *pawn, *king, *defender;
    bool defender_to_move, drawn;
  };
  const Case cases[] = {
      {"d5", "e5", "d7", false, true},   // defender two in front, pawn on rank 5
      {"d6", "c6", "c8", false, true},   // king beside, defender two in front of it
      {"d6", "c6", "c8", true, false},   // the same with the defender to move
      {"a6", "a5", "c7", false, true},   // rook pawn: king on a, defender on c above
      {"a2", "a1", "c4", false, true},
      {"a2", "a1", "c3", false, false},  // a pawn on rank 2 counts as on rank 3
      {"d7", "c6", "d8", false, true},   // king diagonally behind, pawn side to move
      {"d7", "c6", "d8", true, false},
      {"d7", "d5", "d8", true, true},
      {"b4", "b5", "b7", false, true},   // king in front, pawn on rank 4
      {"b5", "b6", "b8", false, false},  // the same a rank higher
      {"a5", "h1", "b7", true, true},    // defender next to a8
  };
  for (const Case &c : cases) {
    EXPECT_EQ(known_draw_kpk(at(c.pawn), at(c.king), at(c.defender), c.defender_to_move), c.drawn)
        << c.pawn << " " << c.king << " " << c.defender << (c.defender_to_move ? " defender" : " attacker");
  }
}

TEST_F(DrawTest, DeadDrawsWithFewMen) {
  struct Case {
    const char *fen;
    bool drawn;
  };
  const Case cases[] = {
      {"8/4k3/8/3KP3/8/8/8/8 w - - 0 1", true},     // KPK, mirrored to the d-file
      {"5k2/8/4PK2/8/8/8/8/8 w - - 0 1", true},     // king beside, defender in front of it
      {"5k2/8/4PK2/8/8/8/8/8 b - - 0 1", false},
      {"8/2k5/P7/K7/8/8/8/8 w - - 0 1", true},      // rook pawn
      {"8/4k3/8/8/8/8/4P3/4K3 w - - 0 1", false},
      {"8/8/8/8/3kp3/8/4K3/8 b - - 0 1", true},     // KKP: the first case seen from black
      {"6k1/8/8/7P/8/8/8/B3K3 w - - 0 1", false},   // KBPK: the dark bishop covers h8
      {"6k1/8/8/7P/8/8/8/1B2K3 w - - 0 1", true},   // the light one never does
      {"8/8/8/4k3/8/p2b4/8/K7 b - - 0 1", true},    // KKBP: a light bishop never covers a1
      {"8/8/8/4k3/8/p3b3/8/K7 b - - 0 1", false},
      {"4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", true},   // KBKB, both bishops dark
      {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", false}, // opposite colours
      {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", true},     // KNK
      {"4k3/8/8/8/8/8/8/1B2K3 b - - 0 1", true},    // KBK
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},      // KK
  };
  for (const Case &c : cases) EXPECT_EQ(search_known_draw(set(c.fen)), c.drawn) << c.fen;
}

TEST_F(DrawTest, LoneKingStalematedInACorner) {
  struct Case {
    const char *fen;
    bool stalemated;
  };
  const Case cases[] = {
      {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", true},
      {"7k/5Q2/8/8/8/8/8/K7 b - - 0 1", true},
      {"k7/8/8/8/8/8/8/1R5K b - - 0 1", false},   // a7 is free
      {"7k/8/8/8/8/1q6/8/K7 w - - 0 1", true},
      {"7k/8/8/8/8/1q6/P7/K7 w - - 0 1", false},   // not a bare king
      {"8/8/1Q6/k7/8/8/8/7K b - - 0 1", false},   // not in a corner
  };
  for (const Case &c : cases) EXPECT_EQ(lone_king_stalemated(set(c.fen)), c.stalemated) << c.fen;
}

}  // namespace
