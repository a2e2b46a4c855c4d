// SPDX-License-Identifier: GPL-3.0-or-later
// Searches as a GUI sees them: iteration lines, stopping, pondering, commands
// during a search, mate scores, forced moves, MultiPV and roots without moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uci/harness.h"

namespace {

// Black's only move a8b8 walks into Rh8 mate; White mates in two with c6b6.
const char *const MATED_IN_ONE = "position fen k7/8/1K6/8/8/8/8/7R b - - 0 1";
// After c6b6 the king on a8 has only b8, and h1h8 mates: three plies, reported as two moves. The
// position after c6b6 is MATED_IN_ONE.
const char *const MATE_IN_TWO = "position fen k7/8/2K5/8/8/8/8/7R w - - 0 1";
// White's king has the single move g1h2 out of the rook's check.
const char *const FORCED_MOVE = "position fen k7/8/8/8/8/8/5PP1/r5K1 w - - 0 1";
// Two bare kings: every node is a known draw, so even depth 63 is reached at once.
const char *const BARE_KINGS = "position fen 8/8/8/4k3/8/8/8/4K3 w - - 0 1";

// The start index is a line count taken before a command is sent, so an answer to an earlier
// command of the same session cannot satisfy the check.
std::vector<std::string> since(const UciSession &engine, std::size_t from, const std::string &pattern) {
  return engine.matching(pattern, from);
}

TEST(SearchPlay, DepthLimitPrintsEachIterationInOrderThenTheMove) {
  UciSession engine;
  engine.send("position startpos moves e2e4");
  engine.send("go depth 3");
  ASSERT_TRUE(engine.wait_for("^bestmove [a-h][1-8][a-h][1-8]"));
  // Matches both lines of an iteration, the bare one at its start and the one with a time, but not
  // longer lines of another form. Three iterations therefore give six lines; for d = 2 they sit at
  // indexes 2 and 3.
  std::vector<std::string> iteration = engine.matching("^info depth [0-9]+( time|$)");
  ASSERT_EQ(iteration.size(), 6u);
  for (int d = 1; d <= 3; ++d) {
    EXPECT_EQ(iteration[2 * (d - 1)], "info depth " + std::to_string(d));
    EXPECT_EQ(iteration[2 * d - 1].rfind("info depth " + std::to_string(d) + " time ", 0), 0u);
  }
  const auto &lines = engine.lines();
  std::size_t n = lines.size();
  // The indexes below are unsigned, so n - 3 would wrap around if fewer lines had arrived.
  ASSERT_GE(n, 3u);
  EXPECT_EQ(lines[n - 3].rfind("info time ", 0), 0u);
  EXPECT_EQ(lines[n - 2].rfind("info hashfull ", 0), 0u);
  EXPECT_FALSE(engine.matching("^info multipv 1 depth 3 score cp -?[0-9]+ time [0-9]+ nodes [0-9]+ pv [a-h]").empty());
  EXPECT_EQ(engine.matching("^bestmove ").size(), 1u);
}

TEST(SearchPlay, InfiniteWaitsForStopAndAnswersOnce) {
  UciSession engine;
  engine.send("position startpos");
  engine.send("go infinite");
  ASSERT_TRUE(engine.wait_for("^info depth 3$"));
  engine.send("isready");
  ASSERT_TRUE(engine.wait_for("^readyok$"));
  engine.drain(0.5);
  EXPECT_TRUE(engine.matching("^bestmove").empty());
  std::size_t mark = engine.lines().size();
  engine.send("stop");
  ASSERT_TRUE(engine.wait_for("^bestmove [a-h][1-8][a-h][1-8]"));
  engine.send("stop");
  engine.drain(0.5);
  EXPECT_EQ(since(engine, mark, "^bestmove").size(), 1u);
}

TEST(SearchPlay, PonderSearchThatEndsHoldsItsMoveUntilReleased) {
  for (const char *release : {"ponderhit", "stop"}) {
    UciSession engine;
    engine.send(BARE_KINGS);
    engine.send("go ponder depth 2");
    ASSERT_TRUE(engine.wait_for("^info depth 63 time")) << release;
    // Owed but held: these are dropped, not queued.
    engine.send("position startpos");
    engine.send("go depth 1");
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("^readyok$"));
    EXPECT_TRUE(engine.matching("^bestmove").empty()) << release;
    engine.send(release);
    ASSERT_TRUE(engine.wait_for("^bestmove e1[def][12]")) << release;
    // Still the bare kings: the position line was dropped.
    engine.send("go depth 1");
    ASSERT_TRUE(engine.wait_for("^bestmove e1[def][12]")) << release;
    EXPECT_EQ(engine.matching("^bestmove").size(), 2u);
  }
}

// Either way of ending has to work while the search is running, hence the wait for the second
// iteration before quit or the end of input. The exit status must be 0 in both cases, and quit
// must not print a move.
TEST(SearchPlay, QuitAndClosedInputEndTheProcessDuringASearch) {
  {
    UciSession engine;
    engine.send("position startpos");
    engine.send("go infinite");
    ASSERT_TRUE(engine.wait_for("^info depth 2$"));
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_TRUE(engine.matching("^bestmove").empty());
  }
  {
    UciSession engine;
    engine.send("position startpos");
    engine.send("go infinite");
    ASSERT_TRUE(engine.wait_for("^info depth 2$"));
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(), 0);
  }
}

// The clock alone ends the search: without it the search would go on to the
// depth cap, far beyond any wait.
TEST(SearchPlay, MovetimeEndsTheSearch) {
  UciSession engine;
  engine.send("position startpos");
  engine.send("isready");
  ASSERT_TRUE(engine.wait_for("^readyok$"));
  engine.send("go movetime 1000");
  EXPECT_TRUE(engine.wait_for("^bestmove [a-h][1-8][a-h][1-8]"));
}

TEST(SearchPlay, MateScoresAreInMoves) {
  UciSession engine;
  engine.send(MATE_IN_TWO);
  engine.send("go depth 5");
  ASSERT_TRUE(engine.wait_for("^bestmove "));
  EXPECT_FALSE(engine.matching("^info multipv 1 depth 3 score mate 2 time ").empty());
  // The session goes on with a second position, so the mark keeps lines of the first search out of
  // the last check.
  std::size_t mark = engine.lines().size();
  engine.send(MATED_IN_ONE);
  engine.send("go depth 3");
  ASSERT_TRUE(engine.wait_for("^bestmove a8b8 ponder h1h8$"));
  // The sign is that of the side to move: Black is mated after its own single move, hence -1 and
  // not 1.
  EXPECT_FALSE(since(engine, mark, "^info multipv 1 depth 3 score mate -1 time ").empty());
}

TEST(SearchPlay, FindsTheWinningMoveAtLowDepth) {
  struct Case {
    const char *position;
    const char *answer;
    const char *score;
  } cases[] = {
      // The queen on g5 hangs to the bishop.
      {"position fen rnb1kbnr/pppp1ppp/8/4p1q1/4P3/3P4/PPP2PPP/RNBQKBNR w KQkq - 1 3", "c1g5", "score cp [5-9][0-9]{2}"},
      // Back-rank mate by capture.
      {"position fen 3r2k1/p4ppp/1p6/2p5/2P5/1P4P1/P4P1P/3R2K1 w - - 0 25", "d1d8", "score mate 1"},
      // The queen sacrifice that mates with the minor pieces.
      {"position fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", "d5f6", "score mate 2"},
  };
  for (const Case &c : cases) {
    // A new engine for each position, so no result can lean on what an earlier search left in
    // memory.
    UciSession engine;
    engine.send(c.position);
    engine.send("go depth 4");
    auto answer = engine.wait_for("^bestmove ");
    ASSERT_TRUE(answer) << c.position;
    // "bestmove " has nine characters, and the four after it are the from and to squares.
    EXPECT_EQ(answer->substr(9, 4), c.answer) << c.position;
    // The space after the score closes the number: "mate 1" cannot match "mate 12", and the pawn
    // score has to lie between 500 and 999.
    EXPECT_FALSE(engine.matching(std::string("^info multipv 1 depth 4 ") + c.score + " ").empty()) << c.position;
  }
}

// A clock of a hundred hours, so that only the forced move ends the search, on
// any machine.
TEST(SearchPlay, SingleLegalMoveStopsAtDepthFour) {
  UciSession engine;
  engine.send(FORCED_MOVE);
  engine.send("go wtime 360000000 btime 360000000");
  ASSERT_TRUE(engine.wait_for("^bestmove g1h2"));
  EXPECT_EQ(engine.matching("^info depth 4 time").size(), 1u);
  EXPECT_TRUE(engine.matching("^info depth 5").empty());
}

TEST(SearchPlay, MultiPvPrintsNumberedLines) {
  UciSession engine;
  engine.send("setoption name MultiPV value 2");
  engine.send("position startpos");
  engine.send("go depth 3");
  ASSERT_TRUE(engine.wait_for("^bestmove "));
  auto first = engine.matching("^info multipv 1 depth 3 score ");
  auto second = engine.matching("^info multipv 2 depth 3 score ");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  // The blank before pv matters, because "multipv " earlier in the line also contains "pv ". The
  // move starts four characters after the match.
  auto move_of = [](const std::string &line) { return line.substr(line.find(" pv ") + 4, 4); };
  // The last depth 3 line of each number is compared, in case an iteration prints several. Two
  // lines of play must start with different moves.
  EXPECT_NE(move_of(first.back()), move_of(second.back()));
  EXPECT_TRUE(engine.matching("^info multipv 3").empty());
}

// Mate and stalemate both leave nothing to play, and only the score tells them apart: mate 0 when
// the king is in check, cp 0 when it is not. The requested depth of 6 plays no part, as the line
// says depth 0.
TEST(SearchPlay, RootWithoutMovesAnswersNone) {
  struct Case {
    const char *position;
    const char *score_line;
  } cases[] = {
      {"position fen k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", "info depth 0 score mate 0"},
      {"position fen 7k/8/6Q1/8/8/8/8/K7 b - - 0 1", "info depth 0 score cp 0"},
  };
  for (const Case &c : cases) {
    UciSession engine;
    engine.send(c.position);
    engine.send("go depth 6");
    ASSERT_TRUE(engine.wait_for("^bestmove")) << c.position;
    const auto &lines = engine.lines();
    std::size_t n = lines.size();
    ASSERT_GE(n, 2u);
    EXPECT_EQ(lines[n - 1], "bestmove (none)") << c.position;
    EXPECT_EQ(lines[n - 2], c.score_line) << c.position;
  }
}

}  // namespace
