// SPDX-License-Identifier: GPL-3.0-or-later
#include "board_fixture.h"

namespace {

// Checks the attack, pin, check and move-validity queries against small hand-made positions. A
// typical test walks a table of FEN texts: board_make builds the board, move_named finds the move,
// and the answer is compared with the row. Since move_named searches the pseudo-legal moves, moves
// that leave the king in check can be asked about too. Squares written as text become cells of the
// 256-cell array here, while moves hold squares 0 to 63.
int at(const char *square) { return cell_of(square[0] - 'a', square[1] - '1'); }

}  // namespace

// The rook on e8 pins the e5 pawn to the king on e1. The push stays on the e-file, while either
// capture would leave it and open the line. The black pawn on d6 shields no king.
TEST(Attack, PinnedPawnMayOnlyPushAlongThePin) {
  auto board = board_make("4r2k/8/3p1p2/4P3/8/8/8/4K3 w - - 0 1");
  EXPECT_TRUE(attack_is_pinned(*board, at("e5"), COLOUR_WHITE));
  EXPECT_TRUE(move_is_legal_quick(move_named(*board, "e5e6"), *board));
  EXPECT_FALSE(move_is_legal_quick(move_named(*board, "e5d6"), *board));
  EXPECT_FALSE(move_is_legal_quick(move_named(*board, "e5f6"), *board));
  EXPECT_FALSE(attack_is_pinned(*board, at("d6"), COLOUR_BLACK));
}

// A node's moves tested against one pin record, found at the first test that
// needs it, agree with playing each move and looking at the king.
TEST(Attack, PinRecordOfANodeAgreesWithPlayingTheMove) {
  const char *fens[] = {
      "4r2k/8/3p1p2/4P3/8/8/8/4K3 w - - 0 1",      // a pawn pinned on the file
      "7k/8/8/8/1b6/8/3N4/4K3 w - - 0 1",          // a knight pinned on the diagonal
      "7k/8/8/8/8/8/8/r1B1K3 w - - 0 1",           // a bishop pinned on the rank
      "8/7k/8/8/1b6/2Q5/8/4K3 w - - 0 1",          // a queen pinned, the pinner in reach
      "4r2k/8/8/4N3/4B3/8/8/4K3 w - - 0 1",        // two shields: neither is pinned
      "4r2k/8/8/4n3/8/8/4R3/4K3 w - - 0 1",        // an enemy man between: no pin
      "k7/8/8/K2pP2r/8/8/8/8 w - d6 0 1",          // en passant off the king's rank
      "r3k2r/8/8/8/8/b7/8/R3K2R w KQkq - 0 1",     // castling and king steps
      "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
  };
  for (const char *fen : fens) {
    auto board = board_make(fen);
    MoveList list;
    gen_pseudo_all(*board, list);
    PinCache pins = {0, false};
    for (int i = 0; i < list.count; ++i) {
      Move m = list.entries[i];
      EXPECT_EQ(move_is_legal_pinned(m, *board, pins), board_move_is_legal(*board, m)) << fen << " " << m;
    }
  }
}

TEST(Attack, LegalityOfSpecialMoves) {
  struct Case {
    const char *fen, *move;
    bool legal;
  } cases[] = {
      // En passant that would expose the king along the rank.
      {"8/8/8/K2pP2r/8/8/8/7k w - d6 0 1", "e5d6", false},
      {"8/8/8/K2pP3/8/8/8/7k w - d6 0 1", "e5d6", true},
      // The king may not step onto an attacked cell; other men may move freely.
      {"4k3/8/8/8/8/8/5r2/4K3 w - - 0 1", "e1f1", false},
      {"3rk3/8/8/8/8/8/8/4K3 w - - 0 1", "e1d1", false},
      {"4k3/8/8/8/8/8/8/3NK3 w - - 0 1", "d1c3", true},
      // Castling through an attacked cell is never generated; onto a safe one is legal.
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1h1", true},
  };
  for (const Case &c : cases) {
    auto board = board_make(c.fen);
    Move m = move_named(*board, c.move);
    // Without this stop, a row whose move the generator never offers would question a null move
    // instead of the intended one.
    ASSERT_NE(m, NO_MOVE_CODE) << c.fen << " " << c.move;
    EXPECT_EQ(move_is_legal_quick(m, *board), c.legal) << c.fen << " " << c.move;
    // The quick test and the board's own test must agree on each row.
    EXPECT_EQ(board_move_is_legal(*board, m), c.legal) << c.fen << " " << c.move;
  }
}

TEST(Attack, CheckersAndTheirSteps) {
  struct Case {
    const char *fen;
    int count;
    const char *first;
    // The step from the king towards a sliding checker: b4 minus e1 is 117 - 72 = 45, three steps
    // of 15. A pawn or knight check leaves no cell to block, so its step is 0.
    int first_step;
    const char *second;
    int second_step;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, nullptr, 0, nullptr, 0},
      {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", 1, "d2", 0, nullptr, 0},
      {"4k3/8/8/8/8/5n2/8/4K2r w - - 0 1", 2, "h1", 1, "f3", 0},
      {"4k3/8/8/8/1b6/8/8/4K3 w - - 0 1", 1, "b4", 15, nullptr, 0},
      {"4k3/8/8/4q3/8/8/8/4K3 w - - 0 1", 1, "e5", 16, nullptr, 0},
      // A queen screened by its own knight gives no check.
      {"4k3/8/8/4q3/4n3/8/8/4K3 w - - 0 1", 0, nullptr, 0, nullptr, 0},
  };
  for (const Case &c : cases) {
    auto board = board_make(c.fen);
    CheckInfo info;
    EXPECT_EQ(attack_find_checkers(*board, info), c.count) << c.fen;
    EXPECT_EQ(info.count, c.count) << c.fen;
    // The list of checkers ends in 0, which cannot be mistaken for a checker because the lowest
    // playing cell, a1, is 68.
    EXPECT_EQ(info.cells[c.count], 0);
    // Rows without a checker hold nullptr, and at() reads its argument, so a square is looked up
    // only when the count covers it.
    if (c.count >= 1) {
      EXPECT_EQ(info.cells[0], at(c.first)) << c.fen;
      EXPECT_EQ(info.steps[0], c.first_step) << c.fen;
    }
    if (c.count >= 2) {
      EXPECT_EQ(info.cells[1], at(c.second)) << c.fen;
      EXPECT_EQ(info.steps[1], c.second_step) << c.fen;
    }
  }
}

// The d5 pawn attacks c4 and e4 but not d4, the cell it would push to. White reaches a8 with the
// rook along the open file and d4 with the knight. The king on e1 breaks the line from a1 to f1.
TEST(Attack, AttackByColourAndLines) {
  auto board = board_make("4k3/8/8/3p4/8/1N6/8/R3K3 w - - 0 1");
  EXPECT_TRUE(attack_by_colour(*board, COLOUR_BLACK, at("e4")));
  EXPECT_TRUE(attack_by_colour(*board, COLOUR_BLACK, at("c4")));
  EXPECT_FALSE(attack_by_colour(*board, COLOUR_BLACK, at("d4")));
  EXPECT_TRUE(attack_by_colour(*board, COLOUR_WHITE, at("a8")));
  EXPECT_TRUE(attack_by_colour(*board, COLOUR_WHITE, at("d4")));
  EXPECT_FALSE(attack_by_colour(*board, COLOUR_WHITE, at("b8")));
  EXPECT_TRUE(attack_line_clear(at("a1"), at("a8"), *board));
  EXPECT_FALSE(attack_line_clear(at("a1"), at("f1"), *board));
  EXPECT_TRUE(board_position_ok(*board));
}

TEST(Attack, MoveGivesCheck) {
  struct Case {
    const char *fen, *move;
    // When castling gives check, it is the rook that does so: e1a1 brings it to d1, which hits a
    // king on d8 but not one on e8.
    bool check;
  } cases[] = {
      {"4k3/8/8/8/8/8/4B3/4R1K1 w - - 0 1", "e2d3", true},   // bishop leaves the rook's file
      {"4k3/8/8/8/8/8/3Q4/6K1 w - - 0 1", "d2d7", true},     // direct check
      {"4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1", "e2c3", true},   // discovered by a knight
      {"4k3/8/8/8/8/4B3/8/4R1K1 w - - 0 1", "e3d4", true},
      {"4k3/8/8/8/8/4B3/4N3/4R1K1 w - - 0 1", "e2c3", false},  // the bishop still shields
      {"4k3/8/8/8/8/8/8/3R2K1 w - - 0 1", "d1e1", true},
      {"4k3/8/8/8/8/8/8/3R2K1 w - - 0 1", "d1d7", false},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1a1", false},
      {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1a1", true},
      {"7k/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", true},
      {"7k/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", false},
      {"8/1k6/8/3pP3/8/8/8/4K2B w - d6 0 1", "e5d6", true},  // the captured pawn opened the diagonal
      {"8/2k5/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", true},
      {"8/8/8/3pP3/8/1k6/8/4K2B w - d6 0 1", "e5d6", false},
  };
  for (const Case &c : cases) {
    auto board = board_make(c.fen);
    Move m = move_named(*board, c.move);
    ASSERT_NE(m, NO_MOVE_CODE) << c.fen << " " << c.move;
    MoveUndo undo;
    board_play(*board, undo, m);
    // After the move, board->side is the side to answer and slot 0 of its officers is its king.
    // The mover, kept in undo.side, gives check exactly when it attacks that cell.
    bool truth = attack_by_colour(*board, undo.side, board->officer[board->side][0]);
    // The move is taken back first because move_gives_check answers for a move that has not been
    // played yet.
    board_unplay(*board, undo, m);
    // Checking the row against the played position first tells a mistake in the table from one in
    // move_gives_check.
    EXPECT_EQ(truth, c.check) << "table entry wrong: " << c.fen << " " << c.move;
    EXPECT_EQ(move_gives_check(m, *board), c.check) << c.fen << " " << c.move;
  }
}

TEST(Attack, MoveFitsPosition) {
  auto board = board_make("4k3/8/8/8/8/P4p2/1P6/R3K2R w K - 0 1");
  struct Case {
    const char *text;
    bool fits;
  } cases[] = {
      {"b2b4", true}, {"b2b3", true}, {"a3a4", true}, {"a3a5", false},  // double step from the third rank
      {"a1a2", true}, {"a1a4", false},                                  // rook through the pawn
      {"e1f2", true}, {"e1e3", false}, {"h1h8", true}, {"f3f2", false},  // black man
      {"a1b2", false},                                                  // own man on the target
  };
  for (const Case &c : cases) {
    // Moves are made from squares 0 to 63, not from array cells: b2 is 1 + 8 * 1 = 9 and b4 is 1 +
    // 8 * 3 = 25.
    int from = (c.text[0] - 'a') + 8 * (c.text[1] - '1');
    int to = (c.text[2] - 'a') + 8 * (c.text[3] - '1');
    EXPECT_EQ(move_fits_position(move_make(from, to), *board), c.fits) << c.text;
  }
  auto seventh = board_make("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_FALSE(move_fits_position(move_make(49, 57), *seventh));  // a push onto the last rank needs a promotion
  EXPECT_TRUE(move_fits_position(static_cast<Move>(move_make(49, 57, MOVE_TYPE_PROMOTION) | 0x3000), *seventh));
  EXPECT_TRUE(move_fits_position(move_make(4, 7, MOVE_TYPE_CASTLING), *board));
  // Castling is written from the king's square 4 to the rook's square. A rook does stand on a1,
  // square 0, but the FEN grants only the right K, so this one must be refused.
  EXPECT_FALSE(move_fits_position(move_make(4, 0, MOVE_TYPE_CASTLING), *board));
  // Every 16-bit value is answered without harm, and only generated moves fit.
  MoveList list;
  gen_pseudo_all(*board, list);
  int fitting = 0;
  for (int v = 0; v < 65536; ++v) {
    bool fits = move_fits_position(static_cast<Move>(v), *board);
    fitting += fits;
    if (fits) {
      EXPECT_TRUE(list_has(list, static_cast<Move>(v))) << move_name(static_cast<Move>(v));
    }
  }
  // The values tried are all different and each fitting one is in the list, so equal counts mean
  // that no generated move was refused. A move generated twice would also break the equality.
  EXPECT_EQ(fitting, list.count);
}

TEST(Attack, PawnPushIsPasser) {
  struct Case {
    const char *fen;
    // True when no pawn stands ahead on the pawn's own file or a neighbouring one. A pawn of its
    // own side on d7 spoils it too, while pawns already passed on c4 and e4, or two files or more
    // away on b7 and g7, do not.
    bool passer;
  } cases[] = {
      {"4k3/2p5/8/3P4/8/8/8/4K3 w - - 0 1", false},
      {"4k3/3p4/8/3P4/8/8/8/4K3 w - - 0 1", false},
      {"4k3/4p3/8/3P4/8/8/8/4K3 w - - 0 1", false},
      {"7k/3P4/8/3P4/8/8/8/4K3 w - - 0 1", false},
      {"4k3/8/8/3P4/2p1p3/8/8/4K3 w - - 0 1", true},
      {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", true},
      {"4k3/1p4p1/8/3P4/8/8/8/4K3 w - - 0 1", true},
  };
  for (const Case &c : cases) {
    auto board = board_make(c.fen);
    EXPECT_EQ(pawn_push_is_passer(move_named(*board, "d5d6"), *board), c.passer) << c.fen;
  }
  // For Black, ahead means down the board: the white pawn on e2 still guards the neighbouring file
  // once the pawn reaches d3.
  auto black = board_make("4k3/8/8/8/3p4/8/4P3/4K3 b - - 0 1");
  EXPECT_FALSE(pawn_push_is_passer(move_named(*black, "d4d3"), *black));
}
