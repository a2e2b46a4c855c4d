// SPDX-License-Identifier: GPL-3.0-or-later
#include "board_fixture.h"

namespace {

// Checks what board_from_fen builds from a text and how it refuses a bad one. The first tests read
// the finished board: piece lists, castling data, en-passant target, clock and key history. The
// death tests expect the process to exit with code 1, either with the position of the offending
// character or, for a readable text that describes an impossible position, with a message from the
// list check. This helper turns a square name into its array cell.
int at(const char *square) { return cell_of(square[0] - 'a', square[1] - '1'); }

}  // namespace

TEST(Fen, StartPositionLists) {
  auto board = board_make(OPENING_FEN);
  const char *officers[] = {"e1", "d1", "a1", "h1", "c1", "f1", "b1", "g1"};
  ASSERT_EQ(board->officer_count[0], 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(board->officer[0][i], at(officers[i])) << i;
    // slot_of is the inverse of the officer list. The king comes first, in slot 0, and other code
    // finds it there.
    EXPECT_EQ(board->slot_of[at(officers[i])], i);
  }
  // The list is closed by a 0 after its last officer.
  EXPECT_EQ(board->officer[0][8], 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(board->pawn_cell[0][i], cell_of(i, 1));
  EXPECT_EQ(board->pawn_count[1], 8);
  EXPECT_EQ(board->men_total, 32);
  EXPECT_EQ(board->kind_count[8], 1);
  EXPECT_EQ(board->kind_count[3], 2);
  EXPECT_EQ(board->pawn_ranks[0][4], 2);
  // The second index is a file shifted by 4, so 4 is the a-file and 11 the h-file, while 3 lies
  // outside the board and stays empty. Pawns on rank 2 for White and rank 7 for Black give the
  // same value, so ranks are counted from each side's own edge.
  EXPECT_EQ(board->pawn_ranks[1][11], 2);
  EXPECT_EQ(board->pawn_ranks[0][3], 0);
  EXPECT_EQ(board->castle_rights, 15);
  EXPECT_EQ(board->castle_rook[0], at("h1"));
  EXPECT_EQ(board->castle_rook[1], at("a1"));
  EXPECT_EQ(board->castle_rook[2], at("h8"));
  EXPECT_EQ(board->castle_rook[3], at("a8"));
  struct Keep {
    const char *square;
    // The castling rights that survive when this square is touched, out of 15 for all four. e1
    // keeps 12, losing 1 and 2; h1 loses only 1 and a1 only 2. On the black side h8 loses 4, a8
    // loses 8 and e8 both.
    int keep;
  } keeps[] = {{"e1", 12}, {"a1", 13}, {"h1", 14}, {"e8", 3}, {"a8", 7}, {"h8", 11}};
  int special = 0;
  for (const Keep &k : keeps) EXPECT_EQ(board->castle_keep[at(k.square)], k.keep) << k.square;
  // Counts the cells that cost a right, so that a stray value on any other cell is noticed too.
  for (int c = 0; c < 256; ++c) special += board->castle_keep[c] != 15;
  EXPECT_EQ(special, 6);
  EXPECT_EQ(board->side, COLOUR_WHITE);
  // An empty cell holds -1, since 0 is a real slot, the king's.
  EXPECT_EQ(board->slot_of[at("e4")], -1);
}

TEST(Fen, EquivalentTexts) {
  struct Pair {
    const char *a, *b;
  } pairs[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", OPENING_FEN},
      // No black pawn can take en passant: the target is dropped.
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
      // Ending right after the en-passant field.
      {"8/8/8/8/8/8/8/K6k w - -", "8/8/8/8/8/8/8/K6k w - - 0 1"},
  };
  for (const Pair &p : pairs) {
    auto a = board_make(p.a);
    auto b = board_make(p.b);
    // Compares the bytes of the board up to the key history. This relies on field order: a field
    // placed after key_history would go uncompared.
    EXPECT_EQ(0, std::memcmp(a.get(), b.get(), offsetof(Board, key_history))) << p.a;
  }
}

// The target stays when an enemy pawn stands ready to take, as on d4 for e3. It is dropped,
// leaving 0, when the target cell is occupied, here by the knight on d6.
TEST(Fen, EnPassantTargetKeptOnlyWithACapturer) {
  auto kept = board_make("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  EXPECT_EQ(kept->ep_target, at("e3"));
  auto white = board_make("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  EXPECT_EQ(white->ep_target, at("d6"));
  auto occupied = board_make("4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1");
  EXPECT_EQ(occupied->ep_target, 0);
}

// Letters name the file of the rook instead of a wing. With the king on c1, the f-rook lies to its
// right and fills the king-side entry, and the b-rook the other one.
TEST(Fen, ChessNineSixtyCastlingLetters) {
  auto board = board_make("1rk2r2/pppppppp/8/8/8/8/PPPPPPPP/1RK2R2 w BFbf - 0 1");
  EXPECT_EQ(board->castle_rights, 15);
  EXPECT_EQ(board->castle_rook[0], at("f1"));
  EXPECT_EQ(board->castle_rook[1], at("b1"));
  EXPECT_EQ(board->castle_rook[2], at("f8"));
  EXPECT_EQ(board->castle_rook[3], at("b8"));
  EXPECT_EQ(board->castle_keep[at("c1")], 12);
  EXPECT_EQ(board->castle_keep[at("b8")], 7);
  // A single right: only its bit.
  auto one = board_make("nqn2krb/p1prpppp/1pbp4/7P/5P2/8/PPPPPKP1/NQNRB1RB w g - 3 9");
  EXPECT_EQ(one->castle_rights, CASTLE_BLACK_KING);
  EXPECT_EQ(one->castle_rook[2], at("g8"));
  // A wing without a right has no rook cell, only 0.
  EXPECT_EQ(one->castle_rook[0], 0);
}

// K, Q, k, q with no rook in the corner, as Chess960 GUIs and books write them:
// the outermost rook on that side of the king, the same board as its file letter.
TEST(Fen, CornerLettersNameTheOutermostRook) {
  struct Pair {
    const char *corner_letters, *file_letters;
  } pairs[] = {
      {"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w KQkq - 0 1",
       "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1"},
      // The king beside its corner rook: K names the rook beyond it, Q the corner.
      {"rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1",
       "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w CAca - 0 1"},
      // Two rooks on one side: the outer one.
      {"2k1r1r1/pppppppp/8/8/8/8/PPPPPPPP/2K1R1R1 w Kk - 0 1", "2k1r1r1/pppppppp/8/8/8/8/PPPPPPPP/2K1R1R1 w Gg - 0 1"},
      // Each colour its own setup.
      {"1r1k2r1/pppppppp/8/8/8/8/PPPPPPPP/RK3R2 w KQkq - 0 1", "1r1k2r1/pppppppp/8/8/8/8/PPPPPPPP/RK3R2 w FAgb - 0 1"},
      // Corner rooks and one beside the corner in one field.
      {"r3k1r1/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r3k1r1/8/8/8/8/8/8/R3K2R w HAga - 0 1"},
  };
  for (const Pair &p : pairs) {
    auto a = board_make(p.corner_letters);
    auto b = board_make(p.file_letters);
    EXPECT_EQ(0, std::memcmp(a.get(), b.get(), offsetof(Board, key_history))) << p.corner_letters;
    EXPECT_EQ(a->key_full, b->key_full) << p.corner_letters;
  }
  auto board = board_make(pairs[0].corner_letters);
  EXPECT_EQ(board->castle_rights, 15);
  EXPECT_EQ(board->castle_rook[0], at("g1"));
  EXPECT_EQ(board->castle_rook[1], at("e1"));
  EXPECT_EQ(board->castle_rook[2], at("g8"));
  EXPECT_EQ(board->castle_rook[3], at("e8"));
}

TEST(Fen, HalfMoveClockAndKeyHistory) {
  auto board = board_make("8/8/8/8/8/8/8/K6k w - - 37 80");
  EXPECT_EQ(board->halfmove_clock, 37);
  // The FEN tells nothing of the 37 plies before it, so the history is filled with that many zero
  // keys to match the clock.
  EXPECT_EQ(board->history_len, 37);
  for (int i = 0; i < 37; ++i) EXPECT_EQ(board->key_history[i], 0u);
  EXPECT_EQ(board->last_capture_to, 0);
  // Clocks beyond what the fifty-move rule distinguishes are clamped.
  auto huge = board_make("8/8/8/8/8/8/8/K6k w - - 99999999999999999999 1");
  // The number has twenty digits, too many even for 64 bits, so reading it must not overflow. 101
  // stands for anything above 100, and 100 itself must survive unchanged.
  EXPECT_EQ(huge->halfmove_clock, 101);
  EXPECT_EQ(huge->history_len, 101);
  auto hundred = board_make("8/8/8/8/8/8/8/K6k w - - 100 1");
  EXPECT_EQ(hundred->halfmove_clock, 100);
}

TEST(FenDeathTest, BadTextReportsThePosition) {
  board_tables_ready();
  struct Case {
    const char *fen;
    int pos;
  } cases[] = {
      {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 18},
      {"rnbqkbnr/pppppppp/8p/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 19},
      {"rnbqkbnr/pppppppp/7/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 19},
      {"rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 13},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN", 42},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", 44},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkx - 0 1", 49},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", 50},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e4 0 1", 52},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq i6 0 1", 51},
      // 'K' with the king on e1 but no rook on h1.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 0 1", 46},
      // A named file whose square holds no rook.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Bk - 0 1", 46},
      // A corner letter with no rook of its colour on that side of the king.
      {"2k1r1r1/pppppppp/8/8/8/8/PPPPPPPP/2K1R1R1 w KQkq - 0 1", 45},
      {"r3k3/8/8/8/8/8/8/R3K3 w K - 0 1", 24},
      {"4k3/8/8/8/8/8/8/4KBr1 w K - 0 1", 24},
      {"4k3/8/8/8/8/8/8/4K2R w Kk - 0 1", 24},
      {"7k/8/8/8/8/8/8/R6K w K - 0 1", 21},
  };
  for (const Case &c : cases) {
    std::string pattern = "board_from_fen\\(\\): bad FEN \\(pos=" + std::to_string(c.pos) + "\\)";
    Board *board = new Board;
    EXPECT_EXIT(board_from_fen(*board, c.fen), ::testing::ExitedWithCode(1), pattern) << c.fen;
    delete board;
  }
}

// These texts are well formed, so they pass the reader and fail only in the later check of the
// piece lists. That message carries no position.
TEST(FenDeathTest, IllegalPositions) {
  board_tables_ready();
  const char *fens[] = {
      "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",             // two white kings
      "8/8/8/8/8/8/8/4K3 w - - 0 1",                // no black king
      "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",             // pawn on rank 8
      "4k3/8/8/8/8/8/PPPPPPPP/P3K3 w - - 0 1",      // a pawn on rank 1, nine pawns
      "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1",      // nine white pawns
      "4k3/8/8/8/8/NNNNNNNN/PPPPPPPP/4K3 w - - 0 1",  // seventeen white men
      "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",            // white to move attacks the black king
  };
  for (const char *fen : fens) {
    Board *board = new Board;
    EXPECT_EXIT(board_from_fen(*board, fen), ::testing::ExitedWithCode(1), "board_init_list\\(\\): illegal position")
        << fen;
    delete board;
  }
}
