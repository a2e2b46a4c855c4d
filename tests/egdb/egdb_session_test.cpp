// SPDX-License-Identifier: GPL-3.0-or-later
// The endgame databases as a GUI sees them: options set over UCI, answers in the
// engine's own output.
#include <gtest/gtest.h>

#include <string>

#include "egdb/endgame_positions.h"
#include "uci/harness.h"

namespace {

// With the tables the search knows the exact distance at once: mate in 9 is
// reported from a depth-10 search.
TEST(EgdbSession, TablebasesGiveTheExactMate) {
  UciSession engine;
  engine.send(std::string("setoption name NalimovPath value ") + PACKAGED_TABLES);
  engine.send("position fen 8/8/8/4k3/8/8/8/KQ6 w - - 0 1");
  engine.send("go depth 10");
  auto best = engine.wait_for("^bestmove ", 60.0);
  ASSERT_TRUE(best.has_value());
  auto scores = engine.matching(" score ");
  ASSERT_FALSE(scores.empty());
  EXPECT_NE(scores.back().find(" score mate 9 "), std::string::npos) << scores.back();
  EXPECT_TRUE(engine.matching("tbhits [1-9]").size() > 0);
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

// The default bitbase directory does not exist: one message, then business as usual.
TEST(EgdbSession, MissingBitbaseLibraryIsReportedOnce) {
  UciSession engine;
  engine.send("isready");
  ASSERT_TRUE(engine.wait_for("^readyok$").has_value());
  engine.send("position fen 4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");
  engine.send("go depth 4");
  ASSERT_TRUE(engine.wait_for("^bestmove ", 30.0).has_value());
  EXPECT_EQ(engine.matching("^EgbbProbe not Loaded!$").size(), 1u);
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

// The bitbase library built with the engine loads through EGBB Path without a word.
TEST(EgdbSession, BuiltBitbaseLibraryLoadsQuietly) {
  UciSession engine;
  engine.send(std::string("setoption name EGBB Path value ") + QUARVEL_BUILD_DIR + "/");
  engine.send("isready");
  ASSERT_TRUE(engine.wait_for("^readyok$").has_value());
  engine.send("position fen 8/8/8/4k3/8/8/4P3/4K3 w - - 0 1");
  engine.send("go depth 6");
  ASSERT_TRUE(engine.wait_for("^bestmove ", 30.0).has_value());
  EXPECT_TRUE(engine.matching("EgbbProbe").empty());
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

}  // namespace
