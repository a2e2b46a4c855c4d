// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "board/move.h"
#include "board/movetext.h"
#include "core/options.h"
#include "uci/uci.h"

namespace {

// Tests reading and writing moves as text: squares, ordinary moves, promotions, castling, en
// passant and whole lines of play. The suite fills the shared tables once, and each test starts
// from default options, because one test changes UCI_Chess960 and the writer depends on it.
// Reading needs a loaded board, since the same text can be a castling or a king move; writing
// takes only the move code, so text_of uses no position.
class MoveTextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { startup_tables(); }
  void SetUp() override { option_defaults(); }

  void set(const char *fen) { board_from_fen(board, fen); }
  std::string text_of(Move m) {
    char buffer[8];
    EXPECT_TRUE(move_write(m, buffer, sizeof buffer));
    return buffer;
  }

  Board board;
};

TEST_F(MoveTextTest, SquareParse) {
  struct Case {
    const char *text;
    int cell;
  };
  // A cell is 68 + file + 16 * rank, counted from zero: e4 gives 68 + 4 + 48 = 120. Zero is the
  // answer for text that is not exactly one lower-case square.
  const Case cases[] = {{"a1", 68}, {"h1", 75}, {"e4", 120}, {"a8", 180}, {"h8", 187}, {"i1", 0},
                        {"a9", 0},  {"a0", 0},  {"A1", 0},   {"a1x", 0},  {"", 0}};
  for (const Case &c : cases) EXPECT_EQ(square_parse(c.text), c.cell) << c.text;
}

TEST_F(MoveTextTest, RejectsTextThatIsNoMove) {
  set(OPENING_FEN);
  for (const char *text : {"", "e2", "e2e", "e2e4e5", "e2e9", "z2e4", "e2e4x", "e2e4k", "0000"}) {
    EXPECT_EQ(move_parse(text, board), NO_MOVE_CODE) << text;
  }
  // Move codes use 0 to 63 indices instead of cells: e2 is 8 + 4 = 12 and e4 is 28.
  EXPECT_EQ(move_parse("e2e4", board), move_make(12, 28));
}

TEST_F(MoveTextTest, PromotionsReadInEitherCaseAndWriteLowerCase) {
  set("8/4P3/8/8/8/8/k7/4K3 w - - 0 1");
  const char *letters = "nbrq";
  for (int field = 0; field < 4; ++field) {
    // The position of the letter in "nbrq" is the piece field at bit 12, so the queen adds 3 <<
    // 12.
    Move expected = static_cast<Move>(move_make(52, 60, MOVE_TYPE_PROMOTION) + (field << 12));
    char lower[6] = {'e', '7', 'e', '8', letters[field], '\0'};
    char upper[6] = {'e', '7', 'e', '8', static_cast<char>(letters[field] - 32), '\0'};
    EXPECT_EQ(move_parse(lower, board), expected) << lower;
    EXPECT_EQ(move_parse(upper, board), expected) << upper;
    EXPECT_EQ(text_of(expected), lower);
  }
}

TEST_F(MoveTextTest, CastlingReadInBothNotationsAndWrittenForTheInterface) {
  set("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  const Move king_side = move_make(4, 7, MOVE_TYPE_CASTLING);
  const Move queen_side = move_make(4, 0, MOVE_TYPE_CASTLING);
  EXPECT_EQ(move_parse("e1g1", board), king_side);
  EXPECT_EQ(move_parse("e1h1", board), king_side);
  EXPECT_EQ(move_parse("e1c1", board), queen_side);
  EXPECT_EQ(move_parse("e1a1", board), queen_side);
  EXPECT_EQ(move_parse("e1f1", board), move_make(4, 5)) << "a one-file step is a king move";
  EXPECT_EQ(text_of(king_side), "e1g1");
  EXPECT_EQ(text_of(queen_side), "e1c1");
  EXPECT_EQ(text_of(move_make(60, 63, MOVE_TYPE_CASTLING)), "e8g8");
  EXPECT_EQ(text_of(move_make(60, 56, MOVE_TYPE_CASTLING)), "e8c8");
  // Read at the moment of writing.
  option_store("UCI_Chess960", "true");
  EXPECT_EQ(text_of(king_side), "e1h1");
  EXPECT_EQ(text_of(queen_side), "e1a1");

  set("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
  // UCI_Chess960 is still on here, yet the two-file king step is read as castling, so reading does
  // not follow the option.
  EXPECT_EQ(move_parse("e8g8", board), move_make(60, 63, MOVE_TYPE_CASTLING));
  EXPECT_EQ(move_parse("e8a8", board), move_make(60, 56, MOVE_TYPE_CASTLING));

  set("4k3/8/8/8/8/8/8/R3K2R w - - 0 1");
  EXPECT_EQ(move_parse("e1g1", board), NO_MOVE_CODE) << "a two-file step without the right";
}

TEST_F(MoveTextTest, Chess960CastlingIsAlwaysWrittenAsKingTakesRook) {
  set("rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1");
  const Move queen_side = move_make(1, 0, MOVE_TYPE_CASTLING);
  const Move king_side = move_make(1, 7, MOVE_TYPE_CASTLING);
  EXPECT_EQ(move_parse("b1a1", board), queen_side);
  EXPECT_EQ(move_parse("b1h1", board), king_side);
  EXPECT_EQ(move_parse("b1g1", board), king_side);
  // The option is at its default, but the king starts on b1 instead of e1, and the rook's square
  // is written all the same.
  EXPECT_EQ(text_of(queen_side), "b1a1");
  EXPECT_EQ(text_of(king_side), "b1h1");
}

TEST_F(MoveTextTest, EnPassantIsRecognisedFromTheTarget) {
  set("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3");
  EXPECT_EQ(move_parse("e5f6", board), move_make(36, 45, MOVE_TYPE_EN_PASSANT));
  // Both diagonals lead to empty squares; only the one matching the board's target gets the
  // en-passant type, the other is read as an ordinary move.
  EXPECT_EQ(move_parse("e5d6", board), move_make(36, 43)) << "d6 is no target";
}

TEST_F(MoveTextTest, WriterNeedsSixBytesAndWritesTheNullMove) {
  char buffer[8];
  std::memset(buffer, 'X', sizeof buffer);
  // Six bytes hold five characters, as in a promotion, and the terminator. The size is refused
  // even for a four-letter move, and the buffer stays untouched.
  EXPECT_FALSE(move_write(move_make(12, 28), buffer, 5));
  EXPECT_EQ(buffer[0], 'X');
  EXPECT_EQ(text_of(NULL_MOVE_CODE), "0000");
  EXPECT_EQ(text_of(move_make(12, 28)), "e2e4");
}

TEST_F(MoveTextTest, PvTextStaysInsideItsBuffer) {
  // NO_MOVE_CODE ends the list, while a null move is part of the line and is written out.
  Move moves[3] = {move_make(12, 28), NULL_MOVE_CODE, NO_MOVE_CODE};
  char buffer[PV_TEXT_SIZE];
  pv_write(moves, buffer);
  EXPECT_STREQ(buffer, "e2e4 0000");

  Move many[201];
  for (int i = 0; i < 200; ++i) many[i] = move_make(12, 28);
  many[200] = NO_MOVE_CODE;
  // pv_write is given no size, so its caller must supply PV_TEXT_SIZE bytes. The 64 extra bytes
  // hold a marker that shows a write past that limit.
  char big[PV_TEXT_SIZE + 64];
  std::memset(big, 'X', sizeof big);
  pv_write(many, big);
  std::string text = big;
  EXPECT_LT(text.size(), static_cast<std::size_t>(PV_TEXT_SIZE));
  // n four-letter moves with single spaces take 5n - 1 characters, which leaves 4 modulo 5; a move
  // cut short would not.
  EXPECT_EQ(text.size() % 5, 4u) << "ends on a whole move";
  EXPECT_EQ(big[PV_TEXT_SIZE], 'X');

  Move none[1] = {NO_MOVE_CODE};
  pv_write(none, buffer);
  EXPECT_STREQ(buffer, "");
}

TEST_F(MoveTextTest, MoveValid) {
  struct Case {
    int code;
    bool valid;
  };
  // The argument is an int, so values outside 16 bits can arrive and must fail. 0xFFFF passes: the
  // test looks at the code alone, not at whether the move can be played.
  const Case cases[] = {{0, false}, {NULL_MOVE_CODE, false}, {0x10000, false}, {-1, false},
                        {move_make(12, 28), true}, {0xFFFF, true}};
  for (const Case &c : cases) EXPECT_EQ(move_valid(c.code), c.valid) << c.code;
}

}  // namespace
