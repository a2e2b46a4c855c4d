// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "board/move.h"
#include "board/movetext.h"
#include "core/options.h"
#include "uci/position.h"
#include "uci/uci.h"

namespace {

// Checks how position lines become a board. The fixture tests call uci_position in this process
// and compare copies of the global uci_board, while the PositionSession tests send lines to the
// real engine and look at its answers, exit status and error text. The tables are set up once for
// the fixture's tests, and the options return to their defaults before each, so UCI_Chess960 set
// in one does not carry over into the next.
class PositionCommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { startup_tables(); }
  void SetUp() override { option_defaults(); }

  // The position a line sets, kept apart from uci_board.
  static Board *after(const std::string &line) {
    // Two slots used in turn keep the latest two results valid together; a third call overwrites
    // the first, so a pointer must be read before then.
    static Board boards[2];
    static int next = 0;
    Board *board = &boards[next];
    next ^= 1;
    uci_position(line.c_str());
    *board = uci_board;
    return board;
  }
};

// Same position, same history of earlier positions.
void expect_same(const Board &a, const Board &b, const std::string &what) {
  EXPECT_EQ(a.key_full, b.key_full) << what;
  EXPECT_EQ(std::memcmp(a.cell, b.cell, sizeof a.cell), 0) << what;
  EXPECT_EQ(a.side, b.side) << what;
  EXPECT_EQ(a.castle_rights, b.castle_rights) << what;
  EXPECT_EQ(a.halfmove_clock, b.halfmove_clock) << what;
  // The lengths must agree before the loop, which indexes both histories by the length of one.
  ASSERT_EQ(a.history_len, b.history_len) << what;
  for (int i = 0; i < a.history_len; ++i) ASSERT_EQ(a.key_history[i], b.key_history[i]) << what;
}

TEST_F(PositionCommandTest, StartposAndItsFenGiveTheSamePosition) {
  Board *startpos = after("position startpos moves e2e4 e7e5");
  Board *fen = after("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4 e7e5");
  expect_same(*startpos, *fen, "startpos against its FEN");
  // One earlier position for each of the two moves. This has to be read here, because the next
  // call of after() reuses the slot.
  EXPECT_EQ(startpos->history_len, 2);
  // No "fen " at all: the start position, whatever else the line says.
  Board *bare = after("position");
  Board *word = after("position startpos");
  expect_same(*bare, *word, "no FEN");
  // A fixed key also catches a change that would alter both boards alike.
  EXPECT_EQ(word->key_full, 0x463B96181691FC9Cull);
}

TEST_F(PositionCommandTest, BothCastlingNotationsCastle) {
  // The trailing blank separates the castling move appended below.
  const std::string opening = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 ";
  Board *step = after(opening + "e1g1");
  Board *takes = after(opening + "e1h1");
  expect_same(*step, *takes, "e1g1 against e1h1");
  // White's king has gone to g1 (cell 74) and the rook to f1 (cell 73), whichever way the move was
  // written.
  EXPECT_EQ(step->cell[74], PIECE_WHITE_KING);
  EXPECT_EQ(step->cell[73], PIECE_WHITE_ROOK);
  EXPECT_EQ(step->side, COLOUR_BLACK);
}

TEST_F(PositionCommandTest, Chess960CastlingPlaysAndIsWrittenAsKingTakesRook) {
  option_store("UCI_Chess960", "true");
  Board *board = after("position fen rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1 moves b1h1");
  EXPECT_EQ(board->cell[74], PIECE_WHITE_KING);  // g1
  EXPECT_EQ(board->cell[73], PIECE_WHITE_ROOK);  // f1
  // The same position without the move, since castling must still be possible when the text is
  // parsed.
  board = after("position fen rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1");
  char text[8];
  ASSERT_TRUE(move_write(move_parse("b1g1", *board), text, sizeof text));
  EXPECT_STREQ(text, "b1h1");
  // The option also governs the ordinary setup: e1g1 is read, but e1h1 is written.
  board = after("position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6");
  ASSERT_TRUE(move_write(move_parse("e1g1", *board), text, sizeof text));
  EXPECT_STREQ(text, "e1h1");
}

TEST_F(PositionCommandTest, Chess960CornerLettersCastleWithTheirRook) {
  option_store("UCI_Chess960", "true");
  // The king stands on f1 between rooks on e1 and g1, so K and G name one rook, Q and E the other.
  // The move f1g1 is the king taking its own rook, and the two change places.
  const std::string setup = "position fen bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w ";
  Board *corner = after(setup + "KQkq - 0 1 moves f1g1");
  Board *files = after(setup + "GEge - 0 1 moves f1g1");
  expect_same(*corner, *files, "KQkq against GEge");
  EXPECT_EQ(corner->cell[74], PIECE_WHITE_KING);  // g1
  EXPECT_EQ(corner->cell[73], PIECE_WHITE_ROOK);  // f1
  // Castling costs White both rights and leaves Black's alone.
  EXPECT_EQ(corner->castle_rights, CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN);
}

TEST_F(PositionCommandTest, BadMoveTokensEndTheListAndKeepThePositionReached) {
  struct Case {
    const char *line;
    const char *reached;
  };
  // Each line must end in the position reached before its first bad token. In the first row d2d4
  // would be legal after e7e6, yet it is not played because e1e3 ended the list. The last row has
  // no bad token: a capital promotion letter is accepted and both moves are played.
  const Case cases[] = {
      {"position startpos moves e2e4 e7e6 e1e3 d2d4", "position startpos moves e2e4 e7e6"},  // illegal
      {"position startpos moves e2e4 e7e5 e2e4", "position startpos moves e2e4 e7e5"},      // no man there
      {"position startpos moves e2e4 zz99 d2d4", "position startpos moves e2e4"},            // no squares
      {"position startpos moves e2e4 e7e5 g1", "position startpos moves e2e4 e7e5"},         // too short
      {"position startpos moves e2e4 e7e5x d2d4", "position startpos moves e2e4"},           // bad letter
      {"position startpos moves e2e4 e7e5e6 d2d4", "position startpos moves e2e4"},          // too long
      {"position startpos moves e2e4 0000 d2d4", "position startpos moves e2e4"},            // null move
      {"position startpos moves e1g1", "position startpos"},  // castling through men
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8 e8e7",
       "position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1"},  // promotion without its letter
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8Q e8e7",
       "position fen Q7/4k3/8/8/8/8/8/4K3 w - - 1 2"},
  };
  for (const Case &c : cases) {
    Board *played = after(c.line);
    Board *expected = after(c.reached);
    // Only key and cells are compared, not the histories: in the last row one board has played two
    // moves and the other comes straight from a FEN.
    EXPECT_EQ(played->key_full, expected->key_full) << c.line;
    EXPECT_EQ(std::memcmp(played->cell, expected->cell, sizeof played->cell), 0) << c.line;
  }
}

TEST_F(PositionCommandTest, GameLongerThanTheKeyHistoryStaysInsideIt) {
  std::string line = "position startpos moves";
  // Each round is four plies, so even after the division rounds down the game is at least 397
  // plies longer than KEY_HISTORY_SIZE.
  const int shuffles = KEY_HISTORY_SIZE / 4 + 100;
  for (int i = 0; i < shuffles; ++i) line += " g1f3 g8f6 f3g1 f6g8";
  Board *board = after(line);
  EXPECT_EQ(board->key_full, 0x463B96181691FC9Cull) << "every move was played";
  // Keeps the index history_len - 4 below from going negative.
  EXPECT_GT(board->history_len, 3);
  EXPECT_LT(board->history_len, KEY_HISTORY_SIZE);
  // Both knights go out and back in four plies, so the entry four from the end is the start
  // position again, the same as the current one.
  EXPECT_EQ(board->key_history[board->history_len - 4], board->key_full);
}

}  // namespace

#include "uci/harness.h"

namespace {

TEST(PositionSession, BadAndOverlongMoveListsLeaveTheEngineResponsive) {
  UciSession engine;
  engine.send("position startpos moves e2e4 zz99 e7e5");
  engine.send("position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8 e8e7");
  std::string line = "position startpos moves";
  for (int i = 0; i < KEY_HISTORY_SIZE / 4 + 100; ++i) line += " g1f3 g8f6 f3g1 f6g8";
  engine.send(line);
  // The answer shows that the engine got past the three position lines before it.
  engine.send("isready");
  EXPECT_TRUE(engine.wait_for("^readyok$").has_value());
  engine.close_input();
  EXPECT_EQ(engine.wait_exit(), 0);
  // A bad move token is dropped without a message on standard error.
  EXPECT_EQ(engine.error_text(), "");
}

// A Chess960 GUI's X-FEN reads and is searched; a corner letter with no rook on
// its side of the king still ends the engine, at that letter.
TEST(PositionSession, Chess960CornerLettersReadOrFailAtTheLetter) {
  {
    // The inner scope ends this engine before the next one starts.
    UciSession engine;
    engine.send("setoption name UCI_Chess960 value true");
    engine.send("position fen bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w KQkq - 0 1");
    engine.send("go depth 3");
    EXPECT_TRUE(engine.wait_for("^bestmove ").has_value());
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_EQ(engine.error_text(), "");
  }
  UciSession engine;
  engine.send("setoption name UCI_Chess960 value true");
  // Both rooks stand on the king's side of the c-file king, so K finds a rook and Q does not.
  // Counted from 0, the board field fills 0 to 40, w is at 42, K at 44 and Q at 45, the position
  // in the message.
  engine.send("position fen 2k1r1r1/pppppppp/8/8/8/8/PPPPPPPP/2K1R1R1 w KQkq - 0 1");
  // No quit is sent: the engine ends by itself with status 1.
  EXPECT_EQ(engine.wait_exit(), 1);
  EXPECT_EQ(engine.error_text(), "board_from_fen(): bad FEN (pos=45)\n");
}

}  // namespace
