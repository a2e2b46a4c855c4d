// SPDX-License-Identifier: GPL-3.0-or-later
#include "board_fixture.h"

namespace {

// Plays single moves and short games and checks the fields updated on the way: cells, piece lists,
// rights, keys, clock and history. Two yardsticks recur: key_full must equal key_of_board, and
// after take-back the board must match a copy made before the move. That byte comparison stops at
// key_history, so an entry the move wrote there does not count. The MoveUndo filled by a play call
// goes back to its matching take-back.
int at(const char *square) { return cell_of(square[0] - 'a', square[1] - '1'); }

}  // namespace

TEST(Move, CodesAndHelpers) {
  auto board = board_make("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  Move queen = move_named(*board, "b7a8q");
  ASSERT_NE(queen, NO_MOVE_CODE);
  // The top four bits join type and piece: 0x8 marks a promotion, and the two bits below count
  // from knight 0 to queen 3, giving 0xB.
  EXPECT_EQ(queen >> 12, 0xB);
  EXPECT_EQ(move_promotion_piece(queen), PIECE_WHITE_QUEEN);
  EXPECT_EQ(move_named(*board, "b7b8n") >> 12, 0x8);
  EXPECT_TRUE(move_changes_material(move_named(*board, "b7b8n"), *board));
  EXPECT_FALSE(move_changes_material(move_named(*board, "e1e2"), *board));
  // No board is passed, so the colour comes from the move itself: 9 to 1 is b2 to b1, a black
  // promotion, and 0x2000 puts the rook's 2 in the piece bits.
  EXPECT_EQ(move_promotion_piece(static_cast<Move>(move_make(9, 1, MOVE_TYPE_PROMOTION) | 0x2000)),
            PIECE_BLACK_ROOK);
}

TEST(Move, EnPassantTargetOnlyBesideAnEnemyPawn) {
  auto quiet = board_make(OPENING_FEN);
  play_line(*quiet, "e2e4");
  EXPECT_EQ(quiet->ep_target, 0);
  auto capture = board_make("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
  uint64_t before = capture->key_full;
  play_line(*capture, "e2e4");
  EXPECT_EQ(capture->ep_target, at("e3"));
  EXPECT_EQ(capture->key_full, key_of_board(*capture));
  EXPECT_NE(capture->key_full, before ^ key_table[780]);
}

TEST(Move, PromotedQueenGoesAfterTheQueens) {
  auto board = board_make("4k3/1P6/8/8/8/8/8/R2QK2R w - - 0 1");
  play_line(*board, "b7b8q");
  // The new queen enters at slot 2, behind the one on d1, and both rooks shift up one, which keeps
  // the order king, queens, rooks.
  ASSERT_EQ(board->officer_count[0], 5);
  EXPECT_EQ(board->officer[0][0], at("e1"));
  EXPECT_EQ(board->officer[0][1], at("d1"));
  EXPECT_EQ(board->officer[0][2], at("b8"));
  EXPECT_EQ(board->officer[0][3], at("a1"));
  EXPECT_EQ(board->officer[0][4], at("h1"));
  EXPECT_EQ(board->last_capture_to, at("b8"));
  EXPECT_EQ(board->pawn_count[0], 0);
  EXPECT_EQ(board->pawn_ranks[0][5], 0);
}

TEST(Move, CastlingRightsFollowTheKeepTable) {
  struct Case {
    const char *moves;
    int rights;
  } cases[] = {
      {"h1g1", 15 & ~CASTLE_WHITE_KING},
      {"a1b1", 15 & ~CASTLE_WHITE_QUEEN},
      {"e1f1", 15 & ~(CASTLE_WHITE_KING | CASTLE_WHITE_QUEEN)},
      {"a1a8", 15 & ~(CASTLE_WHITE_QUEEN | CASTLE_BLACK_QUEEN)},
      {"e1h1", CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN},
      {"e1h1 h8h1", CASTLE_BLACK_QUEEN},
  };
  for (const Case &c : cases) {
    // Each case starts with all four rights. The capture a1a8 clears two: one for the corner left,
    // one for the corner taken.
    auto board = board_make("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    play_line(*board, c.moves);
    EXPECT_EQ(board->castle_rights, c.rights) << c.moves;
    EXPECT_EQ(board->key_full, key_of_board(*board)) << c.moves;
  }
}

TEST(Move, ChessNineSixtyCastlingPlacesKingAndRook) {
  struct Case {
    const char *fen, *move, *king, *rook;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", "g1", "f1"},
      {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", "g1", "f1"},
      {"4k3/8/8/8/8/8/8/2RK4 w C - 0 1", "d1c1", "c1", "d1"},
      {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1", "c1", "d1"},
      {"2rk4/8/8/8/8/8/8/4K3 b c - 0 1", "d8c8", "c8", "d8"},
  };
  for (const Case &c : cases) {
    auto board = board_make(c.fen);
    auto before = std::make_unique<Board>(*board);
    Move m = move_named(*board, c.move);
    ASSERT_NE(m, NO_MOVE_CODE) << c.fen;
    MoveUndo undo;
    board_play(*board, undo, m);
    int colour = undo.side;
    // King and rook may trade cells: f1g1 ends with the king on g1 and the rook on f1, so neither
    // may be wiped while the other is placed.
    EXPECT_EQ(board->cell[at(c.king)], KIND_KING | colour_bit(colour)) << c.fen;
    EXPECT_EQ(board->cell[at(c.rook)], KIND_ROOK | colour_bit(colour)) << c.fen;
    EXPECT_EQ(board->officer[colour][0], at(c.king)) << c.fen;
    EXPECT_EQ(board->officer_count[colour], 2) << c.fen;
    EXPECT_EQ(board->castle_rights, 0) << c.fen;
    EXPECT_EQ(board->key_full, key_of_board(*board)) << c.fen;
    board_unplay(*board, undo, m);
    EXPECT_EQ(0, std::memcmp(board.get(), before.get(), offsetof(Board, key_history))) << c.fen;
  }
}

TEST(Move, KeyHistoryRecordsEarlierPositions) {
  auto board = board_make(OPENING_FEN);
  play_line(*board, "e2e4 e7e5 g1f3 g8f6 f3g1 f6g8");
  EXPECT_EQ(board->halfmove_clock, 4);
  EXPECT_EQ(board->history_len, 6);
  // Entry k holds the key before ply k. Entry 6 - 4 = 2 is the position after e2e4 e7e5, restored
  // by the knights' return; entry 4 still has both knights out.
  EXPECT_EQ(board->key_full, board->key_history[board->history_len - 4]);
  EXPECT_NE(board->key_full, board->key_history[board->history_len - 2]);
}

TEST(Move, NullMoveAndTakeBack) {
  auto board = board_make("4k3/8/8/8/3pP3/8/8/4K3 b - e3 5 1");
  auto before = std::make_unique<Board>(*board);
  MoveUndo undo;
  board_play_null(*board, undo);
  EXPECT_EQ(board->side, COLOUR_WHITE);
  EXPECT_EQ(board->ep_target, 0);
  EXPECT_EQ(board->halfmove_clock, 0);
  // A board loaded with clock 5 starts with five entries taken, so the old key goes to index 5 and
  // the length becomes 6.
  EXPECT_EQ(board->history_len, 6);
  EXPECT_EQ(board->key_history[5], before->key_full);
  EXPECT_EQ(board->key_full, key_of_board(*board));
  board_unplay_null(*board, undo);
  EXPECT_EQ(0, std::memcmp(board.get(), before.get(), offsetof(Board, key_history)));
}

TEST(Move, LongGamesNeverWritePastTheKeyHistory) {
  auto board = board_make("4k3/8/8/8/8/8/8/4K2N w - - 0 1");
  // Knight and king shuffles, far more plies than the history holds.
  const char *cycle = "h1g3 e8d8 g3h1 d8e8 ";
  std::string line;
  for (int i = 0; i < 40; ++i) line += cycle;
  // A round is 40 cycles of 4 plies and ends where it began, so the line can be replayed; 40
  // rounds make 6400 plies, with no pawn move or capture to reset the clock.
  for (int round = 0; round < 40; ++round) {
    play_line(*board, line);
    ASSERT_LE(board->history_len, KEY_HISTORY_SIZE);
  }
  EXPECT_EQ(board->halfmove_clock, 6400);
  // The recent past is intact: four plies back is the same position.
  EXPECT_EQ(board->key_history[board->history_len - 4], board->key_full);
  EXPECT_GE(board->history_len, 1024);
  // Play and take-back still pair up after the history was trimmed.
  auto before = std::make_unique<Board>(*board);
  MoveUndo undo;
  Move m = move_named(*board, "h1g3");
  board_play(*board, undo, m);
  board_unplay(*board, undo, m);
  EXPECT_EQ(board->history_len, before->history_len);
  EXPECT_EQ(board->key_full, before->key_full);
}
