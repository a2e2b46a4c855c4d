// SPDX-License-Identifier: GPL-3.0-or-later
// The first iteration and the lines before `bestmove`: a match manager reads the
// score of the move played, and a slow first iteration must still hear `stop`.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

#include "uci/harness.h"

namespace {

const char *const MIDDLE_GAME = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
const char *const IN_CHECK = "4k3/8/8/8/1b6/8/8/4K2R w K - 0 1";

std::string best_move_of(const std::string &line) {
  std::size_t end = line.find(' ', 9);
  return line.substr(9, end == std::string::npos ? std::string::npos : end - 9);
}

// The "nodes" figure of a line.
int64_t nodes_of(const std::string &line) {
  static const std::regex NODES(" nodes ([0-9]+)");
  std::smatch match;
  if (!std::regex_search(line, match, NODES)) return -1;
  return std::stoll(match[1].str());
}

// The score lines since `from` whose line starts with the move played.
std::vector<std::string> score_lines_for(const UciSession &engine, const std::string &best, std::size_t from) {
  return engine.matching(" score (cp|mate) -?[0-9]+.* pv " + best + "( |$)", from);
}

TEST(FirstIteration, EveryBestMoveFollowsAScoreLineForTheMovePlayed) {
  const char *positions[] = {nullptr, MIDDLE_GAME, IN_CHECK};
  const char *requests[] = {"go nodes 1", "go nodes 40", "go nodes 3000", "go depth 1"};
  for (int multipv : {1, 3}) {
    UciSession engine;
    engine.send("setoption name MultiPV value " + std::to_string(multipv));
    for (const char *fen : positions) {
      for (const char *go : requests) {
        std::string position = fen != nullptr ? std::string("position fen ") + fen : "position startpos";
        engine.send(position);
        std::size_t mark = engine.lines().size();
        engine.send(go);
        auto best = engine.wait_for("^bestmove ");
        ASSERT_TRUE(best) << position << " " << go;
        EXPECT_FALSE(score_lines_for(engine, best_move_of(*best), mark).empty())
            << position << " " << go << " MultiPV " << multipv << ": " << *best;
      }
    }
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(), 0);
  }
}

// Options in range that make every depth-1 reply a deep search: the whole first
// iteration then takes a quarter of a million nodes from the start position.
void slow_first_iteration(UciSession &engine) {
  engine.send("setoption name Pruning value Rivad-64");
  engine.send("setoption name Focus Depth value 4");
  engine.send("setoption name Search Focus Ext value true");
  engine.send("setoption name Material value 0");
  engine.send("position startpos");
}

// Once the first root move has its value, `stop`, the node limit and the hard
// time limit end the first iteration: it never completes, yet a scored best move
// stands. (`stop` goes in one write with `go`, so it is waiting at the first poll.)
TEST(FirstIteration, StopTheNodeLimitAndTheHardTimeCutItShort) {
  const char *requests[] = {"go nodes 5000\n", "go infinite\nstop\n", "go movetime 1\n"};
  for (const char *go : requests) {
    UciSession engine;
    slow_first_iteration(engine);
    std::size_t mark = engine.lines().size();
    engine.send_raw(go);
    auto best = engine.wait_for("^bestmove ");
    ASSERT_TRUE(best) << go;
    EXPECT_TRUE(engine.matching("^info depth 1 time", mark).empty()) << go;
    auto scored = score_lines_for(engine, best_move_of(*best), mark);
    ASSERT_FALSE(scored.empty()) << go;
    EXPECT_EQ(engine.matching("^info multipv 1 depth 1 ", mark).size(), 1u) << go;
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(), 0) << go;
  }
}

// Past the limit, the node after the first root move's value ends the search.
TEST(FirstIteration, ANodeLimitEndsOnTheNodeAfterTheFirstValue) {
  UciSession engine;
  slow_first_iteration(engine);
  std::size_t mark = engine.lines().size();
  engine.send("go nodes 5000");
  auto best = engine.wait_for("^bestmove ");
  ASSERT_TRUE(best);
  auto scored = engine.matching("^info multipv 1 depth 1 ", mark);
  auto final_lines = engine.matching("^info time ", mark);
  ASSERT_EQ(scored.size(), 1u);
  ASSERT_FALSE(final_lines.empty());
  EXPECT_GT(nodes_of(scored[0]), 5000);
  EXPECT_EQ(nodes_of(final_lines.back()), nodes_of(scored[0]) + 1);
  engine.close_input();
  EXPECT_EQ(engine.wait_exit(), 0);
}

}  // namespace
