// SPDX-License-Identifier: GPL-3.0-or-later
// The go command: reading its tokens, the limits and the time budget it leads to,
// and how the engine answers good and bad requests.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "search/output.h"
#include "uci/go.h"
#include "uci/harness.h"

namespace {

// The request is static and shared by all calls, so it is cleared before parsing; otherwise fields
// the new line does not name could keep values from the line before. The caller gets a copy, which
// later calls do not touch.
GoRequest parsed(const char *line) {
  static GoRequest request;
  go_request_clear(request);
  go_request_parse(line, request);
  return request;
}

// Starts from zeroed limits. Side 0 is budgeted from wtime and side 1 from btime. The ponder flag
// is handed over separately from the one parsed out of the line.
SearchLimits derived(const char *line, int side = 0, int time_allocation = 100, bool ponder = false) {
  SearchLimits limits = {};
  go_derive_limits(parsed(line), side, time_allocation, ponder, limits);
  return limits;
}

TEST(GoRequest, ReadsEveryParameterInMillisecondsAndSkipsTheRest) {
  GoRequest r = parsed("go wtime 60000 btime 30000 winc 1000 binc 500 movestogo 12 junk nodes 99 depth 7 mate 3 "
                       "movetime 250 infinite ponder");
  EXPECT_DOUBLE_EQ(r.wtime, 60.0);
  EXPECT_DOUBLE_EQ(r.btime, 30.0);
  EXPECT_DOUBLE_EQ(r.winc, 1.0);
  EXPECT_DOUBLE_EQ(r.binc, 0.5);
  EXPECT_DOUBLE_EQ(r.movetime, 0.25);
  EXPECT_EQ(r.movestogo, 12);
  EXPECT_EQ(r.depth, 7);
  EXPECT_EQ(r.mate, 3);
  EXPECT_TRUE(r.infinite);
  EXPECT_TRUE(r.ponder);

  // The previous line set wtime to 60.0 and depth to 7, so these -1 values also show that clearing
  // works. -1 marks a number that was not given.
  GoRequest empty = parsed("go   ");
  EXPECT_DOUBLE_EQ(empty.wtime, -1.0);
  EXPECT_FALSE(empty.wtime_given);
  EXPECT_EQ(empty.depth, -1);
  EXPECT_FALSE(empty.infinite);

  // An unreadable number counts as 0, not as absent. A clock may be negative, so wtime_given, not
  // the sign, tells a sent value from a missing one. A depth too large for an int saturates at
  // 2147483647.
  GoRequest garbage = parsed("go depth abc wtime -250");
  EXPECT_EQ(garbage.depth, 0);
  EXPECT_DOUBLE_EQ(garbage.wtime, -0.25);
  EXPECT_TRUE(garbage.wtime_given);
  EXPECT_EQ(parsed("go depth 99999999999").depth, 2147483647);
}

// Budgets are in seconds, while the numbers in the line are milliseconds.
struct TimeCase {
  const char *line;
  int side;
  bool ponder;
  double soft;
  double hard;
};

// The figures fit 60 * 0.95 - 1 = 56 s over 30 moves: soft 56 / 30 * 1.2 = 2.24, hard 56 / 2 = 28.
// A one-second increment adds 29 s, giving 85 / 30 * 1.2 = 3.4 and 42.5. Pondering stretches only
// the soft time, by a third.
TEST(GoLimits, TimeBudgetFollowsTheClockOfTheSideToMove) {
  const TimeCase cases[] = {
      {"go wtime 60000", 0, false, 2.24, 28.0},
      {"go wtime 60000 winc 1000", 0, false, 3.4, 42.5},
      {"go wtime 60000", 0, true, 2.986666, 28.0},
      {"go wtime 1000 btime 60000", 1, false, 2.24, 28.0},
      // movestogo 0 and above 30 both mean 30; a negative increment counts as none.
      {"go wtime 60000 movestogo 0 winc -500", 0, false, 2.24, 28.0},
      {"go wtime 60000 movestogo 31", 0, false, 2.24, 28.0},
      {"go wtime 60000 movestogo 1", 0, false, 56.0, 56.0},
      // Less than the one-second reserve: nothing to spend.
      {"go wtime 900 winc 5000", 0, false, 0.0, 0.0},
      {"go wtime -3000", 0, false, 0.0, 0.0},
      {"go movetime 1000 wtime 60000", 0, false, 5.0, 1.0},
      {"go movetime 0", 0, false, 0.0, 0.0},
  };
  for (const TimeCase &c : cases) {
    SearchLimits limits = derived(c.line, c.side, 100, c.ponder);
    // A budget of zero is still a cap: "go movetime 0" must not turn into a search without a time
    // limit.
    EXPECT_TRUE(limits.time_capped) << c.line;
    // The looser tolerance is for 2.986666, which is a cut-off decimal of 2.24 * 4 / 3.
    EXPECT_NEAR(limits.soft_time, c.soft, 1e-4) << c.line;
    EXPECT_NEAR(limits.hard_time, c.hard, 1e-9) << c.line;
    EXPECT_FALSE(limits.depth_capped) << c.line;
  }
  // The allocation is a percentage of the soft time: 200 doubles 2.24 to 4.48.
  EXPECT_NEAR(derived("go wtime 60000", 0, 200).soft_time, 4.48, 1e-9);
  // White is to move and only Black's clock was sent, so no time limit applies.
  EXPECT_FALSE(derived("go btime 60000", 0).time_capped);
  EXPECT_FALSE(derived("go infinite").time_capped);
}

// Mate in N moves needs 2N - 1 plies: 2 gives 3 and 32 gives 63, while 40 would give 79 and is
// held at 63. Doubling 2000000000 would not fit a 32-bit int, yet must also end at 63. Zero depth
// is a cap, a negative one is none.
TEST(GoLimits, DepthAndMateCapTheIterations) {
  struct DepthCase {
    const char *line;
    bool capped;
    int max_depth;
  } cases[] = {
      {"go depth 5", true, 5},   {"go mate 2", true, 3},     {"go depth 4 mate 9", true, 4},
      {"go depth 0", true, 0},   {"go depth 500", true, 63}, {"go mate 2000000000", true, 63},
      {"go mate 32", true, 63},  {"go mate 40", true, 63},
      {"go depth -2", false, 0}, {"go mate -1", false, 0},   {"go", false, 0},
  };
  for (const DepthCase &c : cases) {
    SearchLimits limits = derived(c.line);
    EXPECT_EQ(limits.depth_capped, c.capped) << c.line;
    // In the uncapped rows the 0 is only a filler, so max_depth is not compared there.
    if (c.capped) {
      EXPECT_EQ(limits.max_depth, c.max_depth) << c.line;
    }
  }
}

// A mate score is 30000 less the plies to mate: 29997 is 3 plies, or 2 moves, and -29996 is 4
// plies, or -2. Mates reach down to 29745, 255 plies away; 29744 is an ordinary score. The result
// 0 is ambiguous, since it also stands for -30000, where the side is already mated.
TEST(ScoreNotation, MateDistanceInMoves) {
  const int cases[][2] = {{29999, 1}, {29998, 1}, {29997, 2}, {29745, 128}, {29744, 0}, {0, 0},
                          {-29744, 0}, {-29998, -1}, {-29996, -2}, {-30000, 0}, {-29745, -127}};
  for (const auto &c : cases) EXPECT_EQ(score_mate_distance(c[0]), c[1]) << c[0];
  char text[48];
  ASSERT_TRUE(score_text(29997, BOUND_LOWER, text, sizeof text));
  EXPECT_STREQ(text, "score mate 2 lowerbound");
  ASSERT_TRUE(score_text(-35, BOUND_UPPER, text, sizeof text));
  EXPECT_STREQ(text, "score cp -35 upperbound");
  ASSERT_TRUE(score_text(29744, BOUND_EXACT, text, sizeof text));
  EXPECT_STREQ(text, "score cp 29744");
  // A bound of 0 is none of the three kinds, so no text is produced and the buffer must not be
  // read.
  EXPECT_FALSE(score_text(10, 0, text, sizeof text));
}

// The twenty legal first moves for White; an answer outside this set is illegal or missing.
const std::set<std::string> START_MOVES = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3",
                                           "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4",
                                           "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};

// Skips the nine characters of "bestmove " and drops a ponder move if one follows. Without an
// answer it returns text that is no move, so the caller's check fails with a readable message.
std::string answered_move(UciSession &engine) {
  auto line = engine.wait_for("^bestmove ");
  if (!line) return "(no answer)";
  std::string move = line->substr(9);
  return move.substr(0, move.find(' '));
}

// One engine takes all the requests, and each answer is awaited before the next position is sent,
// so every move is matched with its own request. The exit status at the end shows that none of
// them brought the process down.
TEST(GoCommand, BadRequestsStillGetALegalAnswer) {
  const char *requests[] = {
      "go depth 0",
      "go depth 99 movetime 300",
      "go depth -3 movetime 200",
      "go mate 0",
      "go movestogo 0 wtime 2000 btime 2000",
      "go wtime -500 btime -500",
      "go wtime 0 winc -100",
      "go movetime -5 depth 2",
      "go movetime 0",
      "go nodes 1000 depth 2 junk 17",
      "go btime 99999999999 wtime 1500 movestogo 99",
      "go depth 2 searchmoves zz99 e2e4x a7a5 0000",
  };
  UciSession engine;
  for (const char *request : requests) {
    engine.send("position startpos");
    engine.send(request);
    std::string move = answered_move(engine);
    EXPECT_TRUE(START_MOVES.count(move)) << request << " answered " << move;
  }
  engine.close_input();
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(GoCommand, SearchmovesRestrictTheAnswerToTheirLegalMoves) {
  UciSession engine;
  engine.send("position startpos");
  engine.send("go depth 3 searchmoves a2a3 h2h3 wtime 60000");
  std::string move = answered_move(engine);
  EXPECT_TRUE(move == "a2a3" || move == "h2h3") << move;
  // e2e5 reads as a move but is illegal here; only g1f3 is searched.
  // A single search move caps the search at depth 4 even without any limit.
  std::size_t mark = engine.lines().size();
  // The mark taken before this command keeps the first search's lines out of the depth checks
  // below.
  engine.send("go searchmoves e2e5 g1f3");
  EXPECT_EQ(answered_move(engine), "g1f3");
  EXPECT_EQ(engine.matching("^info depth 4 time", mark).size(), 1u);
  EXPECT_TRUE(engine.matching("^info depth 5", mark).empty());
}

// Each request needs its own engine, because the process exits. The last two lines show that valid
// tokens before the gap do not rescue the request.
TEST(GoCommand, MissingArgumentIsFatal) {
  for (const char *request : {"go depth", "go wtime 1000 winc", "go searchmoves e2e4 movetime"}) {
    UciSession engine;
    engine.send("position startpos");
    engine.send(request);
    EXPECT_EQ(engine.wait_exit(), 1) << request;
    EXPECT_EQ(engine.error_text(), "parse_go(): missing argument\n") << request;
    EXPECT_TRUE(engine.matching("^bestmove").empty());
  }
}

}  // namespace
