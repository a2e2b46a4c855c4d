// SPDX-License-Identifier: GPL-3.0-or-later
// The bitbase library's answers for a king and one man against a bare king,
// compared with the packaged distance-to-mate tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "board/board.h"
#include "core/options.h"
#include "egdb/bitbase.h"
#include "egdb/endgame_positions.h"
#include "egdb/tablebase.h"
#include "eval/eval.h"

// Win, draw and loss must match the tables everywhere, for both colours and both
// sides to move; wins sit between the evaluation and the mates. The library must
// be loaded.
inline void expect_lone_man_answers_agree(int per_man) {
  option_store("NalimovPath", PACKAGED_TABLES);
  tb_cache_free();
  tb_init();
  tb_cache_alloc();
  ASSERT_EQ(tb_max_men(), 3);
  // Only promoting to a rook wins here: a queen would stalemate.
  const char *rare[] = {"8/1P6/k7/8/K7/8/8/8 w - - 0 1", "8/8/8/k7/8/K7/1p6/8 b - - 0 1"};
  std::mt19937 random(1222);
  int decisive = 0;
  for (char man : {'Q', 'R', 'B', 'N', 'P', 'q', 'r', 'b', 'n', 'p'}) {
    for (int n = 0; n < per_man; ++n) {
      std::string fen = n < 2 ? rare[n] : lone_man_fen(random_lone_man(random, man));
      auto board = std::make_unique<Board>();
      board_from_fen(*board, fen.c_str());
      int exact = 0;
      ASSERT_TRUE(tb_probe(*board, exact)) << fen;
      int expected = exact > SCORE_EVAL_LIMIT || exact < -SCORE_EVAL_LIMIT ? (exact > 0 ? 1 : -1) : 0;
      int score = egbb_probe(*board);
      ASSERT_NE(score, EGBB_NO_ANSWER) << fen;
      ASSERT_EQ((score > 0) - (score < 0), expected) << fen << " score " << score;
      if (expected != 0) {
        ++decisive;
        EXPECT_GE(std::abs(score), 20000) << fen;
        EXPECT_LT(std::abs(score), SCORE_EVAL_LIMIT) << fen;
      }
    }
  }
  EXPECT_GT(decisive, per_man * 8 / 3);
}
