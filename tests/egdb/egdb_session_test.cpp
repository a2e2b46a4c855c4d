// SPDX-License-Identifier: GPL-3.0-or-later
// The endgame databases as a GUI sees them: options set over UCI, answers in the
// engine's own output.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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
  auto best = engine.wait_for("^bestmove ");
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
  ASSERT_TRUE(engine.wait_for("^bestmove ").has_value());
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
  ASSERT_TRUE(engine.wait_for("^bestmove ").has_value());
  EXPECT_TRUE(engine.matching("EgbbProbe").empty());
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

const char *const KQK = "position fen 4k3/8/8/8/8/8/8/Q3K3 w - - 0 1";

// The score of a depth-1 search of KQK: about 22000 from the bitbases, about 1000 without.
int kqk_score(UciSession &engine) {
  engine.send("ucinewgame");
  engine.send(KQK);
  std::size_t mark = engine.lines().size();
  engine.send("go depth 1");
  if (!engine.wait_for("^bestmove ")) return -1;
  auto lines = engine.matching("^info multipv 1 .* score cp ", mark);
  if (lines.empty()) return -1;
  return std::stoi(lines.back().substr(lines.back().find(" score cp ") + 10));
}

class BitbaseDirectories : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/quarvel-egbb-session-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    directory = name;
    ASSERT_EQ(mkdir((directory + "/empty").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((directory + "/fifo").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((directory + "/fifo/egbbso64.so").c_str(), 0644), 0);
  }
  void TearDown() override {
    unlink((directory + "/fifo/egbbso64.so").c_str());
    rmdir((directory + "/fifo").c_str());
    rmdir((directory + "/empty").c_str());
    rmdir(directory.c_str());
  }
  std::string directory;
};

// A path set after the first isready loads the library as one set before it;
// a path without the library unloads it, with the message once.
TEST_F(BitbaseDirectories, PathChangedAfterInitialisationLoadsAndUnloads) {
  const std::string built = std::string("setoption name EGBB Path value ") + QUARVEL_BUILD_DIR + "/";
  UciSession before;
  before.send(built);
  int score_before = kqk_score(before);
  EXPECT_GT(score_before, 20000);
  EXPECT_TRUE(before.matching("EgbbProbe").empty());

  UciSession after;
  after.send("isready");
  ASSERT_TRUE(after.wait_for("^readyok$"));
  EXPECT_EQ(after.matching("^EgbbProbe not Loaded!$").size(), 1u);  // the default path
  after.send(built);
  EXPECT_EQ(kqk_score(after), score_before);
  // Another cache size loads the same library again.
  after.send("setoption name EGBB Cache value 32");
  EXPECT_EQ(kqk_score(after), score_before);
  after.send("setoption name EGBB Path value " + directory + "/empty");
  int score_without = kqk_score(after);
  EXPECT_GT(score_without, 0);
  EXPECT_LT(score_without, 5000);
  // The same value again loads nothing and says nothing.
  after.send("setoption name EGBB Path value " + directory + "/empty");
  after.send("isready");
  ASSERT_TRUE(after.wait_for("^readyok$"));
  EXPECT_EQ(after.matching("^EgbbProbe not Loaded!$").size(), 2u);
  after.send(built);
  EXPECT_EQ(kqk_score(after), score_before);
  for (UciSession *engine : {&before, &after}) {
    engine->send("quit");
    EXPECT_EQ(engine->wait_exit(), 0);
  }
}

// A FIFO in place of the library is no library: the engine neither waits on it
// nor loads it, whether the path was set before initialisation or after.
TEST_F(BitbaseDirectories, FifoInPlaceOfTheLibraryDoesNotBlock) {
  const std::string fifo = "setoption name EGBB Path value " + directory + "/fifo/";
  for (bool after_initialisation : {false, true}) {
    UciSession engine;
    if (after_initialisation) {
      engine.send("isready");
      ASSERT_TRUE(engine.wait_for("^readyok$"));
    }
    engine.send(fifo);
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("^readyok$")) << after_initialisation;
    EXPECT_EQ(engine.matching("^EgbbProbe not Loaded!$").size(), after_initialisation ? 2u : 1u);
    int score = kqk_score(engine);
    EXPECT_GT(score, 0);
    EXPECT_LT(score, 5000);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
  }
}

// A FIFO under a bitbase file's name in the library's directory is no file:
// the library's load neither waits on it nor reads it, and the ending is still
// answered, from the library's own solve.
TEST_F(BitbaseDirectories, FifoInPlaceOfABitbaseFileDoesNotBlock) {
  const std::string files = directory + "/files";
  ASSERT_EQ(mkdir(files.c_str(), 0755), 0);
  ASSERT_EQ(symlink((std::string(QUARVEL_BUILD_DIR) + "/egbbso64.so").c_str(), (files + "/egbbso64.so").c_str()), 0);
  ASSERT_EQ(mkfifo((files + "/kqk.qbb").c_str(), 0644), 0);
  UciSession engine;
  engine.send("setoption name EGBB Path value " + files + "/");
  engine.send("isready");
  EXPECT_TRUE(engine.wait_for("^readyok$"));
  EXPECT_TRUE(engine.matching("EgbbProbe").empty());
  EXPECT_GT(kqk_score(engine), 20000);
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
  unlink((files + "/kqk.qbb").c_str());
  unlink((files + "/egbbso64.so").c_str());
  rmdir(files.c_str());
}

}  // namespace
