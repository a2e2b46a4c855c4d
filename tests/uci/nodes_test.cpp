// SPDX-License-Identifier: GPL-3.0-or-later
// `go nodes`: a node limit that ends the search as any other limit does, read
// from the request and seen through the real binary as a match manager sees it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "uci/go.h"
#include "uci/harness.h"
#include "uci/uci.h"

namespace {

// Tests the node limit at two levels: the first test parses `go` lines in process and reads the
// limits derived from them, and the others send text to the real engine and judge its replies.
// Most of those note how many lines have arrived, send a `go`, wait for the bestmove and then look
// at the lines from that mark on. reported_nodes and final_nodes turn such lines into counts,
// while search_record turns a whole search into text that can be compared. The game test joins
// both levels, using the in-process board and move generator to judge the engines' moves.
const char *const MIDDLE_GAME = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

TEST(GoNodes, CountsOfOneOrMoreAreALimitAndTheRestNone) {
  struct Case {
    const char *line;
    bool capped;
    // Compared for capped rows alone; the 0 in the other rows is a filler. The count 5000000000
    // does not fit in 32 bits, so its row also shows that the width survives parsing.
    int64_t max_nodes;
  } cases[] = {
      {"go nodes 3000", true, 3000},
      {"go nodes 5000000000 depth 9", true, 5000000000LL},
      {"go nodes 1", true, 1},
      {"go nodes 0", false, 0},
      {"go nodes -40", false, 0},
      {"go nodes abc", false, 0},
      {"go depth 5", false, 0},
  };
  for (const Case &c : cases) {
    // One static request serves all rows, so it has to be cleared before each parse; otherwise a
    // count from one line could still be set when the next is read.
    static GoRequest request;
    go_request_clear(request);
    go_request_parse(c.line, request);
    SearchLimits limits = {};
    go_derive_limits(request, 0, 100, false, limits);
    EXPECT_EQ(limits.node_capped, c.capped) << c.line;
    if (c.capped) {
      EXPECT_EQ(limits.max_nodes, c.max_nodes) << c.line;
    }
  }
}

// Every "nodes" figure of the lines from `from` on.
std::vector<int64_t> reported_nodes(const UciSession &engine, std::size_t from) {
  std::vector<int64_t> counts;
  static const std::regex NODES(" nodes ([0-9]+)");
  // matching() has already dropped lines without a figure, so the capturing search below finds one
  // on each line left. The leading space keeps the pattern to a whole word.
  for (const std::string &line : engine.matching(" nodes [0-9]+", from)) {
    std::smatch match;
    std::regex_search(line, match, NODES);
    counts.push_back(std::stoll(match[1].str()));
  }
  return counts;
}

// The last progress line's count: the final figure of a search.
int64_t final_nodes(const UciSession &engine, std::size_t from) {
  // Takes the lines that begin with "info time", without a depth, and reads the last of them. With
  // no such line the result is -1, which fails a check that the limit was reached.
  auto lines = engine.matching("^info time ", from);
  if (lines.empty()) return -1;
  static const std::regex NODES(" nodes ([0-9]+)");
  std::smatch match;
  std::regex_search(lines.back(), match, NODES);
  return std::stoll(match[1].str());
}

TEST(GoNodes, TheSearchEndsWithinAHundredNodesOfTheLimit) {
  struct Case {
    const char *fen;
    int64_t limit;
  } cases[] = {{nullptr, 1}, {nullptr, 50}, {nullptr, 3000}, {MIDDLE_GAME, 700}, {MIDDLE_GAME, 25000}};
  UciSession engine;
  for (const Case &c : cases) {
    std::string position = c.fen != nullptr ? std::string("position fen ") + c.fen : "position startpos";
    std::size_t mark = engine.lines().size();
    engine.send(position);
    engine.send("go nodes " + std::to_string(c.limit));
    auto best = engine.wait_for("^bestmove ");
    ASSERT_TRUE(best) << c.limit;
    EXPECT_EQ(best->find("(none)"), std::string::npos) << *best;
    for (int64_t n : reported_nodes(engine, mark)) EXPECT_LE(n, c.limit + 100) << position << " " << c.limit;
    EXPECT_GE(final_nodes(engine, mark), c.limit) << position << " " << c.limit;
  }
  engine.close_input();
  EXPECT_EQ(engine.wait_exit(), 0);
}

// Whichever limit comes first ends the search.
TEST(GoNodes, TheFirstLimitReachedWins) {
  UciSession engine;
  engine.send("position fen " + std::string(MIDDLE_GAME));
  std::size_t mark = engine.lines().size();
  engine.send("go nodes 1000000000 depth 3");
  ASSERT_TRUE(engine.wait_for("^bestmove "));
  EXPECT_EQ(engine.matching("^info depth 3 time", mark).size(), 1u);
  EXPECT_TRUE(engine.matching("^info depth 4", mark).empty());

  mark = engine.lines().size();
  engine.send("go nodes 2000 depth 40 wtime 600000 btime 600000");
  ASSERT_TRUE(engine.wait_for("^bestmove "));
  EXPECT_LE(final_nodes(engine, mark), 2100);

  mark = engine.lines().size();
  engine.send("go nodes 1000000000000 movetime 200");
  ASSERT_TRUE(engine.wait_for("^bestmove "));
  EXPECT_LT(final_nodes(engine, mark), 1000000000000LL);
  engine.close_input();
  EXPECT_EQ(engine.wait_exit(), 0);
}

// Under `infinite` or `ponder` the limit ends the search; the best move waits.
TEST(GoNodes, HeldSearchesWaitForStopOrPonderhit) {
  struct Case {
    const char *go;
    const char *release;
  } cases[] = {{"go infinite nodes 3000", "stop"}, {"go ponder nodes 3000 wtime 60000 btime 60000", "ponderhit"}};
  for (const Case &c : cases) {
    // A new engine for each row lets index 0 stand for the start of this search in the checks
    // below.
    UciSession engine;
    engine.send("position startpos");
    engine.send(c.go);
    ASSERT_TRUE(engine.wait_for("^info depth 2 time")) << c.go;
    // Half a second gives a bestmove sent too early time to arrive; without this wait the check
    // below could pass merely because nothing had been read yet.
    engine.drain(0.5);
    EXPECT_TRUE(engine.matching("^bestmove").empty()) << c.go;
    for (int64_t n : reported_nodes(engine, 0)) EXPECT_LE(n, 3100) << c.go;
    // An answer here shows that the engine still reads its input while it holds the best move
    // back.
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("^readyok$")) << c.go;
    engine.send(c.release);
    ASSERT_TRUE(engine.wait_for("^bestmove ")) << c.go;
    // At least 3000 nodes shows that the limit was reached and that the release did not cut the
    // search short.
    EXPECT_GE(final_nodes(engine, 0), 3000) << c.go;
    EXPECT_LE(final_nodes(engine, 0), 3100) << c.go;
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(), 0) << c.go;
  }
}

// What a search after ucinewgame decided, whatever the time it took.
std::vector<std::string> search_record(UciSession &engine, const std::string &position, const char *go) {
  engine.send("ucinewgame");
  engine.send(position);
  std::size_t mark = engine.lines().size();
  engine.send(go);
  if (!engine.wait_for("^bestmove ")) return {"(no answer)"};
  return search_decisions(engine.lines(), mark);
}

TEST(GoNodes, SameRequestAfterUcinewgameSearchesTheSameTree) {
  const std::string position = "position fen " + std::string(MIDDLE_GAME) + " moves e1g1";
  UciSession engine;
  auto first = search_record(engine, position, "go nodes 30000");
  // A search in between leaves the table full of other results.
  search_record(engine, "position startpos", "go nodes 20000");
  auto second = search_record(engine, position, "go nodes 30000");
  UciSession fresh;
  auto third = search_record(fresh, position, "go nodes 30000");
  // Two failed searches would compare equal, so the first record must be a real one before the
  // others are held against it. The second shows that ucinewgame is enough, the third that a new
  // process gives the same result.
  ASSERT_GT(first.size(), 2u);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, third);
  engine.close_input();
  EXPECT_EQ(engine.wait_exit(), 0);
}

// A count of 0 or below is no limit: the search is the one without `nodes`.
TEST(GoNodes, ZeroOrNegativeCountsSearchAsWithoutThem) {
  const std::string position = "position fen " + std::string(MIDDLE_GAME);
  UciSession engine;
  // The search without `nodes` is the yardstick; with the depth fixed at 5, a count wrongly taken
  // as a limit would change the record.
  auto plain = search_record(engine, position, "go depth 5");
  ASSERT_GT(plain.size(), 2u);
  EXPECT_EQ(search_record(engine, position, "go nodes 0 depth 5"), plain);
  EXPECT_EQ(search_record(engine, position, "go nodes -250 depth 5"), plain);
  engine.close_input();
  EXPECT_EQ(engine.wait_exit(), 0);
}

// nps is the rate of the nodes and the time on the same line, also before a second has passed.
TEST(SearchOutput, NodesPerSecondAgreeWithTheLine) {
  UciSession engine;
  engine.send("position startpos");
  engine.send("go nodes 400000");
  ASSERT_TRUE(engine.wait_for("^bestmove "));
  static const std::regex FIGURES("time ([0-9]+) nodes ([0-9]+) nps ([0-9]+)");
  int checked = 0;
  for (const std::string &line : engine.matching("^info (depth [0-9]+ )?time ")) {
    std::smatch match;
    ASSERT_TRUE(std::regex_search(line, match, FIGURES)) << line;
    double ms = std::stod(match[1].str());
    double nodes = std::stod(match[2].str());
    double nps = std::stod(match[3].str());
    if (ms == 0.0) {
      EXPECT_EQ(nps, 0.0) << line;
      continue;
    }
    // The time is printed to the nearest millisecond.
    EXPECT_GE(nps, nodes * 1000.0 / (ms + 0.5) - 1.0) << line;
    EXPECT_LE(nps, nodes * 1000.0 / (ms - 0.5) + 1.0) << line;
    ++checked;
  }
  EXPECT_GT(checked, 0);
  engine.close_input();
  EXPECT_EQ(engine.wait_exit(), 0);
}

// Two engines play each other as match managers drive them: a new game, the
// moves so far, a node count and no clock. Every answer must come, and be legal.
TEST(GoNodes, NodeLimitedGamesFinishWithoutAStall) {
  startup_tables();
  UciSession engines[2];
  for (UciSession &engine : engines) {
    engine.send("uci");
    ASSERT_TRUE(engine.wait_for("^uciok$"));
  }
  constexpr int GAMES = 2;
  constexpr int PLY_CAP = 60;
  for (int game = 0; game < GAMES; ++game) {
    for (UciSession &engine : engines) {
      engine.send("ucinewgame");
      engine.send("isready");
      ASSERT_TRUE(engine.wait_for("^readyok$"));
    }
    auto board = std::make_unique<Board>();
    board_from_fen(*board, OPENING_FEN);
    std::string moves;
    for (int ply = 0; ply < PLY_CAP; ++ply) {
      MoveList legal;
      gen_legal_all(*board, legal);
      if (legal.count == 0) break;
      UciSession &mover = engines[(ply + game) % 2];
      mover.send(moves.empty() ? "position startpos" : "position startpos moves" + moves);
      mover.send("go nodes 3000");
      auto best = mover.wait_for("^bestmove ");
      ASSERT_TRUE(best) << "game " << game << " ply " << ply << moves;
      std::string text = best->substr(9, best->find(' ', 9) - 9);
      Move m = move_parse(text.c_str(), *board);
      bool found = false;
      for (int i = 0; i < legal.count; ++i) found = found || legal.entries[i] == m;
      ASSERT_TRUE(found) << text << " after" << moves;
      MoveUndo undo;
      board_play(*board, undo, m);
      moves += " " + text;
    }
  }
  for (UciSession &engine : engines) {
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
  }
}

}  // namespace
