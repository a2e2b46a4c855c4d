// SPDX-License-Identifier: GPL-3.0-or-later
#include <fstream>
#include <string>
#include <vector>

#include "board_fixture.h"

TEST(See, ExchangeValues) {
  board_tables_ready();
  EXPECT_EQ(exchange_value[CELL_EMPTY], 0);
  EXPECT_EQ(exchange_value[CELL_OFFBOARD], 0);
  EXPECT_EQ(exchange_value[PIECE_BLACK_PAWN], 100);
  EXPECT_EQ(exchange_value[PIECE_WHITE_KNIGHT], 325);
  EXPECT_EQ(exchange_value[PIECE_BLACK_BISHOP], 325);
  EXPECT_EQ(exchange_value[PIECE_WHITE_ROOK], 500);
  EXPECT_EQ(exchange_value[PIECE_BLACK_QUEEN], 1000);
  EXPECT_EQ(exchange_value[PIECE_WHITE_KING], 10000);
  EXPECT_EQ(exchange_value[3], -1);
}

TEST(See, Exchanges) {
  struct Case {
    const char *fen, *move;
    int value;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1h1", 0},                     // castling
      {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "g1f3", 0},                    // quiet, nobody around
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100},                // en passant, no attackers
      {"4k3/8/2p5/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 0},                // pawn takes defended pawn
      {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -900},              // queen takes defended pawn
      {"3r3k/3r4/8/8/8/8/3R4/3RK3 w - - 0 1", "d2d7", 500},              // hidden rook joins
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 900},                 // quiet promotion
      {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", -100},               // promotion onto a rook's file
      {"4k3/8/8/8/8/4p3/3p4/4K3 w - - 0 1", "e1d2", 100 - 10000},        // king takes a defended pawn
      {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2", 100},                  // king takes a loose pawn
      {"1k6/8/8/8/8/8/1r6/1R2K3 w - - 0 1", "b1b2", 500},                // rook takes an undefended rook
      {"1k6/1q6/8/8/8/8/1r6/1R2K3 w - - 0 1", "b1b2", 0},                // defended by the queen
      {"3k4/8/8/8/8/8/1p6/R3K3 b - - 0 1", "b2a1q", 500 + 900},          // capture promotion
      {"3k4/8/8/8/8/8/1p6/R1R1K3 b - - 0 1", "b2a1q", 500 + 900 - 1000},  // ... recaptured
      {"4k3/8/8/8/2R5/8/1p6/2n1K3 w - - 0 1", "c4c1", 325 - 1400},       // the recapture promotes
  };
  for (const Case &c : cases) {
    auto board = board_make(c.fen);
    Move m = move_named(*board, c.move);
    ASSERT_NE(m, NO_MOVE_CODE) << c.fen << " " << c.move;
    EXPECT_EQ(see_exchange(m, *board), c.value) << c.fen << " " << c.move;
  }
}

TEST(See, ListOrderTakesTheSmallestCodeLast) {
  auto board = board_make("4k3/8/8/3r4/8/2N1B3/8/3QK3 w - - 0 1");
  SeeList list;
  list.count = 0;
  int d1 = cell_of(3, 0), c3 = cell_of(2, 2), e3 = cell_of(4, 2);
  see_insert(list, c3, *board);
  see_insert(list, d1, *board);
  see_insert(list, e3, *board);
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.cells[0], d1);
  EXPECT_EQ(list.cells[1], e3);
  EXPECT_EQ(list.cells[2], c3);
  see_drop(list, 1);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.cells[1], c3);
}

namespace {

// Every pseudo-legal move of every node of the tree down to `depth`, at
// thresholds around the values exchanges take.
void expect_bounds_agree(Board &board, int depth, const std::string &fen, int &compared) {
  static const int THRESHOLDS[] = {-10000, -1075, -901, -1, 0, 1, 99, 100, 101, 225, 325, 500, 1000, 1400};
  MoveList all;
  gen_pseudo_all(board, all);
  for (int i = 0; i < all.count; ++i) {
    Move m = all.entries[i];
    int value = see_exchange(m, board);
    for (int t : THRESHOLDS) {
      ASSERT_EQ(see_at_least(m, board, t), value >= t) << fen << " " << move_name(m) << " threshold " << t;
    }
    ++compared;
  }
  if (depth == 0) return;
  MoveList legal;
  gen_legal_all(board, legal);
  for (int i = 0; i < legal.count; ++i) {
    MoveUndo undo;
    board_play(board, undo, legal.entries[i]);
    expect_bounds_agree(board, depth - 1, fen, compared);
    board_unplay(board, undo, legal.entries[i]);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace

// The bounded answer is the full exchange's, compared: on the exchange cases
// above and on the trees of the perft suite's positions.
TEST(See, BoundedExchangeAgreesWithTheFullOne) {
  std::vector<std::string> fens = {
      "3r3k/3r4/8/8/8/8/3R4/3RK3 w - - 0 1", "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
      "3k4/8/8/8/8/8/1p6/R1R1K3 b - - 0 1",  "4k3/8/8/8/2R5/8/1p6/2n1K3 w - - 0 1",
      "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",   "4k3/8/8/8/8/4p3/3p4/4K3 w - - 0 1",
  };
  std::ifstream file(QUARVEL_DATA_DIR "/perft.epd");
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    fens.push_back(line.substr(0, line.find(';')));
  }
  int compared = 0;
  for (const std::string &fen : fens) {
    auto board = board_make(fen.c_str());
    expect_bounds_agree(*board, 2, fen, compared);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(compared, 100000);
}
