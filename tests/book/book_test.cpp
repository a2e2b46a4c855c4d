// SPDX-License-Identifier: GPL-3.0-or-later
// The opening book over small files written here: record layout, bisection,
// the two ways of choosing, move conversion and the fatal read errors.
#include "book/book.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/movetext.h"
#include "book/book_file.h"
#include "uci/uci.h"

namespace {

// Writes book files record by record, opens them through the real book code and compares the
// picked moves with moves parsed on the same board. The open book is global state (book_stream and
// book_records), so opening replaces the previous book and the fixture closes it after each test.
// Records must be given in increasing key order, since lookup bisects. The two key constants serve
// as fixtures: the first has its top bit clear, the second has it set, which exposes a signed
// comparison.
constexpr uint64_t START_KEY = 0x463B96181691FC9CULL;
constexpr uint64_t AFTER_E4_KEY = 0x823C9B50FD114196ULL;

uint16_t stored(const char *from, const char *to, int upper_bits = 0) {
  return book_stored_move(from, to, upper_bits);
}

Board board_of(const char *fen) {
  Board board;
  board_from_fen(board, fen);
  return board;
}

// The undo record is dropped because the move is never taken back; callers want only the resulting
// position and its key.
Board board_after(const char *fen, const char *move_text) {
  Board board = board_of(fen);
  MoveUndo undo;
  board_play(board, undo, move_parse(move_text, board));
  return board;
}

const char *const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Both white castlings legal, nothing else in the way.
const char *const CASTLING_FEN = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";

class BookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { startup_tables(); }

  void SetUp() override {
    char name[] = "/tmp/quarvel-book-XXXXXX";
    // mkstemp creates the file as well as choosing its name. Only the name is kept, and open_book
    // later writes the contents.
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path = name;
  }

  void TearDown() override {
    // The stream is global and would outlive the test, so it is closed before its file is removed.
    // Closing with no book open is harmless.
    book_close();
    unlink(path.c_str());
  }

  // Overwrites the same path each time, so a test may call it repeatedly. The tail is appended raw
  // after the last record. A failed assertion here returns only from this helper, not from the
  // calling test.
  void open_book(const std::vector<BookRecord> &records, const std::string &tail = "") {
    ASSERT_TRUE(book_write_file(path, book_encode(records) + tail));
    book_open(path.c_str());
    ASSERT_NE(book_stream, nullptr);
  }

  std::string path;
};

TEST_F(BookTest, FixtureKeysAreTheBoardsKeys) {
  // Pins the two literals to the board's hashing. If the hash keys change, this test fails first
  // and explains failures in the others.
  EXPECT_EQ(board_of(START_FEN).key_full, START_KEY);
  EXPECT_EQ(board_after(START_FEN, "e2e4").key_full, AFTER_E4_KEY);
}

TEST_F(BookTest, EmptyFileHasNoRecords) {
  // An empty file still opens, so book_stream is set but there is nothing to find. That differs
  // from a missing file, which leaves the stream null.
  open_book({});
  EXPECT_EQ(book_records, 0);
  Board board = board_of(START_FEN);
  EXPECT_EQ(book_pick(board, true), NO_MOVE_CODE);
  EXPECT_EQ(book_pick(board, false), NO_MOVE_CODE);
}

TEST_F(BookTest, TrailingPartialRecordIsDropped) {
  // 16 bytes of record plus 4 of tail make 20, which holds one whole record.
  open_book({{START_KEY, stored("e2", "e4"), 1, 0, 0}}, "abcd");
  EXPECT_EQ(book_records, 1);
  Board board = board_of(START_FEN);
  EXPECT_EQ(book_pick(board, false), move_parse("e2e4", board));
}

TEST_F(BookTest, NoFileOrNoRegularFileMeansNoBook) {
  book_close();  // nothing open: no effect
  const std::string directory = path + ".d";
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  // The directory needs its own case because fopen in read mode can succeed on one, with only the
  // later reads failing.
  for (const std::string &name : {path + ".missing", directory, std::string()}) {
    book_open(name.c_str());
    EXPECT_EQ(book_stream, nullptr) << name;
    EXPECT_EQ(book_records, 0) << name;
    Board board = board_of(START_FEN);
    EXPECT_EQ(book_pick(board, true), NO_MOVE_CODE) << name;
  }
  rmdir(directory.c_str());
}

TEST_F(BookTest, ReopeningReplacesTheBook) {
  open_book({{START_KEY, stored("d2", "d4"), 1, 0, 0}, {START_KEY, stored("e2", "e4"), 1, 0, 0}});
  EXPECT_EQ(book_records, 2);
  open_book({{START_KEY, stored("c2", "c4"), 1, 0, 0}});
  EXPECT_EQ(book_records, 1);
  Board board = board_of(START_FEN);
  // With a single record even the random choice has one outcome, so a record left from the first
  // book would show.
  EXPECT_EQ(book_pick(board, true), move_parse("c2c4", board));
}

TEST_F(BookTest, RecordFieldsAreBigEndian) {
  // The sixteen bytes of the first record are all different, so a swapped or shifted byte changes
  // some field. The second checks the step to offset 16 and that fields of all ones come back
  // unsigned.
  open_book({{0x0102030405060708ULL, 0x090A, 0x0B0C, 0x0D0E, 0x0F10}, {0xFFFFFFFFFFFFFFFFULL, 0xFFFF, 0xFFFF, 0, 1}});
  BookRecord record;
  read_entry(record, 0);
  EXPECT_EQ(record.key, 0x0102030405060708ULL);
  EXPECT_EQ(record.move, 0x090A);
  EXPECT_EQ(record.weight, 0x0B0C);
  EXPECT_EQ(record.extra1, 0x0D0E);
  EXPECT_EQ(record.extra2, 0x0F10);
  read_entry(record, 1);
  EXPECT_EQ(record.key, 0xFFFFFFFFFFFFFFFFULL);
  EXPECT_EQ(record.move, 0xFFFF);
  EXPECT_EQ(record.extra2, 1);
}

// Keys above 2^63 sort after those below: the comparison is unsigned.
TEST_F(BookTest, LowerBoundFindsTheFirstOfEqualKeys) {
  // The search returns the record count when the key is absent, not the place where it would be
  // inserted: 0x11 would go in at index 2, yet 7 is expected. Callers can therefore treat n as
  // "not in the book".
  const uint64_t keys[] = {0x10, 0x10, START_KEY, AFTER_E4_KEY, AFTER_E4_KEY, AFTER_E4_KEY, 0xFFFFFFFFFFFFFFF0ULL};
  std::vector<BookRecord> records;
  for (uint64_t key : keys) records.push_back({key, 1, 1, 0, 0});
  open_book(records);
  const int64_t n = book_records;
  struct Case {
    uint64_t key;
    int64_t expected;
  };
  const Case cases[] = {
      {0x0F, n},             // below every key
      {0x10, 0},             // the first record
      {0x11, n},             // between two keys
      {START_KEY, 2},        // high bit clear
      {AFTER_E4_KEY, 3},     // high bit set, three records
      {0xFFFFFFFFFFFFFFF0ULL, 6},  // the last record
      {0xFFFFFFFFFFFFFFFFULL, n},  // above every key
  };
  for (const Case &c : cases) EXPECT_EQ(book_lower_bound(c.key), c.expected) << std::hex << c.key;
}

TEST_F(BookTest, PositionsOutsideTheBookFindNothing) {
  // The start position's key lies below both, black's reply after e4 above both.
  open_book({{START_KEY + 1, stored("e2", "e4"), 5, 0, 0}, {AFTER_E4_KEY - 1, stored("e7", "e5"), 5, 0, 0}});
  Board start = board_of(START_FEN);
  Board after_e4 = board_after(START_FEN, "e2e4");
  for (bool random : {true, false}) {
    EXPECT_EQ(book_pick(start, random), NO_MOVE_CODE);
    EXPECT_EQ(book_pick(after_e4, random), NO_MOVE_CODE);
  }
}

TEST_F(BookTest, ReplyIsFoundAfterTheMove) {
  open_book({{START_KEY, stored("e2", "e4"), 1, 0, 0}, {AFTER_E4_KEY, stored("c7", "c5"), 2, 0, 0}});
  Board board = board_of(START_FEN);
  Move m = book_pick(board, true);
  ASSERT_EQ(m, move_parse("e2e4", board));
  MoveUndo undo;
  // Playing the move updates the board's key, and the second pick looks up that new key.
  board_play(board, undo, m);
  EXPECT_EQ(book_pick(board, false), move_parse("c7c5", board));
}

TEST_F(BookTest, WeightsDecideTheChoice) {
  Board board = board_of(START_FEN);
  const Move first = move_parse("e2e4", board);
  const Move second = move_parse("d2d4", board);
  const Move third = move_parse("g1f3", board);
  open_book({{START_KEY, stored("e2", "e4"), 1, 0, 0},
             {START_KEY, stored("d2", "d4"), 0, 0, 0},
             {START_KEY, stored("g1", "f3"), 3, 0, 0}});
  // The heaviest choice must take weight 3 although it is the last record, so the scan has to
  // cover all records of the key.
  EXPECT_EQ(book_pick(board, false), third);

  // The weights 1, 0 and 3 add up to 4, so the first move is due a quarter of the draws: 1000 of
  // 4000, with 200 allowed either way. That is over seven standard deviations, so chance hardly
  // matters. The move with weight 0 must not be drawn at all.
  std::srand(20261222);
  const int draws = 4000;
  int count_first = 0, count_third = 0;
  for (int i = 0; i < draws; ++i) {
    Move m = book_pick(board, true);
    ASSERT_NE(m, second);
    count_first += m == first;
    count_third += m == third;
  }
  EXPECT_EQ(count_first + count_third, draws);
  EXPECT_NEAR(count_first, draws / 4, draws / 20);
}

TEST_F(BookTest, HeaviestChoiceTakesTheFirstOfEqualWeights) {
  Board board = board_of(START_FEN);
  // A later record replaces the best one only if it is strictly heavier, so file order settles a
  // tie.
  open_book({{START_KEY, stored("d2", "d4"), 7, 0, 0}, {START_KEY, stored("e2", "e4"), 7, 0, 0}});
  EXPECT_EQ(book_pick(board, false), move_parse("d2d4", board));
}

TEST_F(BookTest, ZeroWeightsGiveNoMove) {
  open_book({{START_KEY, stored("e2", "e4"), 0, 0, 0}, {START_KEY, stored("d2", "d4"), 0, 0, 0}});
  Board board = board_of(START_FEN);
  // Repeated because a random choice could miss a wrongly accepted move in a single try.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(book_pick(board, true), NO_MOVE_CODE);
  EXPECT_EQ(book_pick(board, false), NO_MOVE_CODE);
}

TEST_F(BookTest, BothCastlingNotationsPlayCastling) {
  const Board position = board_of(CASTLING_FEN);
  struct Case {
    const char *from, *to;
    int rook_square;
  };
  // A book may store the king's target or the rook's square. Both become the engine's form, king
  // square 4 (e1) with the rook's square: "g1" and "h1" give 7, "c1" and "a1" give 0.
  const Case cases[] = {{"e1", "g1", 7}, {"e1", "h1", 7}, {"e1", "c1", 0}, {"e1", "a1", 0}};
  for (const Case &c : cases) {
    open_book({{position.key_full, stored(c.from, c.to), 1, 0, 0}});
    Board board = position;
    EXPECT_EQ(book_pick(board, false), move_make(4, c.rook_square, MOVE_TYPE_CASTLING)) << c.from << c.to;
  }
}

TEST_F(BookTest, MovesThatAreNotLegalAreIgnored) {
  const Board start = board_of(START_FEN);
  // A promotion in the book carries no piece letter, so it never matches.
  const Board promoting = board_of("8/4P3/8/8/8/8/k7/4K3 w - - 0 1");
  // The bishop on e2 is pinned against the king.
  const Board pinned = board_of("4r1k1/8/8/8/8/8/4B3/4K3 w - - 0 1");
  // Castling with no right to it.
  const Board no_rights = board_of("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1");
  struct Case {
    const Board *position;
    uint16_t move;
  };
  // The first two are a pawn moving three squares and a king stepping onto its own pawn. The
  // promotion comes with upper bits 0 and 4, stored as 0x0D3C and 0x4D3C, and neither value may
  // match. Castling without the right is refused in both notations.
  const Case cases[] = {
      {&start, stored("e2", "e5")},      {&start, stored("e1", "e2")},
      {&promoting, stored("e7", "e8")},  {&promoting, stored("e7", "e8", 4)},
      {&pinned, stored("e2", "d3")},     {&no_rights, stored("e1", "g1")},
      {&no_rights, stored("e1", "h1")},
  };
  for (const Case &c : cases) {
    // The record carries the position's own key, so it is found, and NO_MOVE_CODE comes from the
    // legality check and not from a failed lookup.
    open_book({{c.position->key_full, c.move, 1, 0, 0}});
    Board board = *c.position;
    EXPECT_EQ(book_pick(board, true), NO_MOVE_CODE) << std::hex << c.move;
  }
}

TEST_F(BookTest, RandomIndexStaysInRange) {
  // A count of 0 has no valid index; the result is 0 and must not come from a division by zero.
  EXPECT_EQ(random_index(0), 0);
  std::srand(7);
  for (int i = 0; i < 1000; ++i) {
    int r = random_index(3);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 3);
  }
}

using BookDeathTest = BookTest;

// The record count is taken at opening and stays 3 when the file shrinks. The wanted record
// occupies bytes 16 to 31, so a file cut to 20 bytes ends inside it and one cut to 0 has nothing
// left. GoogleTest runs suites named with the ending DeathTest before the others, which is why the
// fixture has a second name.
TEST_F(BookDeathTest, FileShrunkWhileOpenIsFatal) {
  const std::vector<BookRecord> records = {{START_KEY - 1, 1, 1, 0, 0},
                                           {START_KEY, stored("e2", "e4"), 1, 0, 0},
                                           {START_KEY + 1, 1, 1, 0, 0}};
  for (off_t size : {off_t(20), off_t(0)}) {
    open_book(records);
    ASSERT_EQ(truncate(path.c_str(), size), 0);
    Board board = board_of(START_FEN);
    // The pick runs in a child process, so its exit leaves this one alive for the next size. The
    // message is a regular expression, hence the escaped parentheses.
    EXPECT_EXIT(book_pick(board, true), ::testing::ExitedWithCode(1),
                "read_integer\\(\\): fgetc\\(\\): EOF reached");
  }
}

}  // namespace
