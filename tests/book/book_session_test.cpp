// SPDX-License-Identifier: GPL-3.0-or-later
// The engine answering from its book, driven through pipes: which requests
// consult the book, what a book answer looks like, where the file is found.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "board/move.h"
#include "board/movetext.h"
#include "book/book_file.h"
#include "uci/harness.h"
#include "uci/uci.h"

namespace {

const char *const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Book moves that no search would choose, so that an answer shows where it came from.
const char *const BOOK_LINE = "b1a3 h7h5";
// Must stay two four-character moves with one space between, since bestmove_of cuts at fixed
// offsets, and must match the moves SetUp writes to other.bin.
const char *const OTHER_BOOK_LINE = "g1h3 a7a6";

// Plays the move on a fresh start position and returns the resulting key; null returns the start
// position's own key. The text is parsed against that position, so it has to be a White first
// move.
uint64_t key_after(const char *move_text) {
  Board board;
  board_from_fen(board, START_FEN);
  if (move_text != nullptr) {
    MoveUndo undo;
    board_play(board, undo, move_parse(move_text, board));
  }
  return board.key_full;
}

// The start position answered by move, and the position after it by reply.
std::string book_of(const char *move, const char *reply) {
  // book_stored_move reads two characters from each pointer, so one move string serves as both
  // squares: for "b1a3", b1 is 1 and a3 is 16, stored as 1 << 6 | 16 = 80.
  const BookRecord records[2] = {{key_after(nullptr), book_stored_move(move, move + 2), 1, 0, 0},
                                 {key_after(move), book_stored_move(reply, reply + 2), 1, 0, 0}};
  // The two keys in increasing order.
  std::vector<BookRecord> sorted(records, records + 2);
  if (sorted[0].key > sorted[1].key) std::swap(sorted[0], sorted[1]);
  return book_encode(sorted);
}

class BookSessionTest : public ::testing::Test {
 protected:
  // Runs once before the first SetUp, which already sets up boards and plays moves through
  // key_after.
  static void SetUpTestSuite() { startup_tables(); }

  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this has to be a writable array, not a pointer to a
    // literal.
    char name[] = "/tmp/quarvel-book-session-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    directory = name;
    ASSERT_TRUE(book_write_file(directory + "/book.bin", book_of("b1a3", "h7h5")));
    ASSERT_TRUE(book_write_file(directory + "/other.bin", book_of("g1h3", "a7a6")));
  }

  // rmdir removes only an empty directory, so a test that adds entries of its own must delete them
  // before it ends.
  void TearDown() override {
    unlink((directory + "/book.bin").c_str());
    unlink((directory + "/other.bin").c_str());
    rmdir(directory.c_str());
  }

  std::string directory;
};

// Time and node count vary from run to run and are matched as any digits; the fixed depth and
// score are what the tests below use to tell a book answer from a search.
std::string book_info_pattern(const char *line) {
  return std::string("^info depth 1 score cp 1 time [0-9]+ nodes [0-9]+ pv ") + line + "$";
}

// "b1a3 h7h5" becomes "^bestmove b1a3 ponder h7h5$". A promotion, with its fifth character, would
// be cut wrongly.
std::string bestmove_of(const char *line) {
  std::string text(line);
  return "^bestmove " + text.substr(0, 4) + " ponder " + text.substr(5, 4) + "$";
}

TEST_F(BookSessionTest, ClockedGoAnswersFromTheBookInTheWorkingDirectory) {
  UciSession engine(directory);
  engine.send("position startpos");
  engine.send("go wtime 60000 btime 60000");
  ASSERT_TRUE(engine.wait_for(book_info_pattern(BOOK_LINE)));
  ASSERT_TRUE(engine.wait_for("^bestmove"));
  // Checked only once bestmove has arrived, when a search would already have printed its deeper
  // lines.
  EXPECT_EQ(engine.matching("^info depth [2-9]").size(), 0u);
  EXPECT_EQ(engine.matching(bestmove_of(BOOK_LINE)).size(), 1u);
  engine.close_input();
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST_F(BookSessionTest, BookFileSetAfterInitialisationReplacesTheBook) {
  UciSession engine(directory);
  // Waiting for readyok puts the option after initialisation. The directory also holds book.bin,
  // so only the other book's moves show that the replacement took effect.
  engine.send("isready");
  ASSERT_TRUE(engine.wait_for("^readyok$"));
  engine.send("setoption name BookFile value other.bin");
  engine.send("position startpos");
  engine.send("go wtime 60000 btime 60000");
  ASSERT_TRUE(engine.wait_for("^bestmove"));
  EXPECT_EQ(engine.matching(bestmove_of(OTHER_BOOK_LINE)).size(), 1u);
  engine.close_input();
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST_F(BookSessionTest, PonderConsultsTheBookAndHoldsTheAnswer) {
  UciSession engine(directory);
  engine.send("position startpos");
  engine.send("go ponder wtime 60000 btime 60000");
  ASSERT_TRUE(engine.wait_for(book_info_pattern(BOOK_LINE)));
  // Gives a premature bestmove time to arrive; without the pause the zero count below could pass
  // merely because it was taken too early.
  engine.drain(0.3);
  EXPECT_EQ(engine.matching("^bestmove").size(), 0u);
  engine.send("ponderhit");
  ASSERT_TRUE(engine.wait_for(bestmove_of(BOOK_LINE)));
  engine.close_input();
  EXPECT_EQ(engine.wait_exit(), 0);
}

// Each of these searches: no book line and no book move.
TEST_F(BookSessionTest, OwnBookOffAndInfiniteSearchInstead) {
  struct Case {
    const char *option;
    const char *go;
    bool needs_stop;
  };
  const Case cases[] = {{"setoption name OwnBook value false", "go depth 2", false},
                        {"", "go infinite", true}};
  for (const Case &c : cases) {
    UciSession engine(directory);
    if (c.option[0] != '\0') engine.send(c.option);
    engine.send("position startpos");
    engine.send(c.go);
    // A depth 2 line shows that a real search is running. For the infinite case it also has to
    // come before stop, which could otherwise end the search too soon.
    ASSERT_TRUE(engine.wait_for("^info depth 2 time ")) << c.go;
    if (c.needs_stop) engine.send("stop");
    ASSERT_TRUE(engine.wait_for("^bestmove")) << c.go;
    EXPECT_EQ(engine.matching("^info depth 1 score cp 1 time").size(), 0u) << c.go;
    EXPECT_EQ(engine.matching(bestmove_of(BOOK_LINE)).size(), 0u) << c.go;
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(), 0) << c.go;
  }
}

// A FIFO where the book should be is no book: the engine neither waits on it nor
// reads it, as the default book.bin of the working directory or as BookFile
// named after initialisation.
TEST_F(BookSessionTest, FifoInPlaceOfTheBookDoesNotBlock) {
  const std::string fifo_directory = directory + "/fifo";
  ASSERT_EQ(mkdir(fifo_directory.c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((fifo_directory + "/book.bin").c_str(), 0644), 0);
  // The first case starts the engine inside the FIFO's directory. The second starts it beside the
  // ordinary book.bin and then names the FIFO, so there a book line would mean the earlier book
  // was still in use.
  struct Case {
    const char *working_directory;
    bool set_after_initialisation;
  } cases[] = {{"fifo", false}, {"", true}};
  for (const Case &c : cases) {
    UciSession engine(directory + "/" + c.working_directory);
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("^readyok$")) << c.working_directory;
    if (c.set_after_initialisation) {
      engine.send("setoption name BookFile value fifo/book.bin");
      // Opening a FIFO for reading normally blocks until a writer appears, and none ever does
      // here; this second readyok shows that the engine got past the option.
      engine.send("isready");
      ASSERT_TRUE(engine.wait_for("^readyok$"));
    }
    engine.send("position startpos");
    engine.send("go depth 2");
    ASSERT_TRUE(engine.wait_for("^bestmove"));
    EXPECT_EQ(engine.matching("^info depth 1 score cp 1 time").size(), 0u);
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(), 0);
  }
  // Has to happen here, because TearDown's rmdir would fail on a directory that still contains
  // this one.
  unlink((fifo_directory + "/book.bin").c_str());
  rmdir(fifo_directory.c_str());
}

}  // namespace
