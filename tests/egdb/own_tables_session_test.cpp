// SPDX-License-Identifier: GPL-3.0-or-later
// Our own distance-to-mate tables behind NalimovPath, as a GUI sees them: made by
// quarvel-egbb-gen --dtm, found on the path beside the library's files or alone,
// and left out whatever lies under their names instead.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "egdb/endgame_positions.h"
#include "egdb/search_answer.h"
#include "uci/harness.h"

namespace {

const char *const KQKR_FEN = "8/8/3k4/3r4/8/8/8/KQ6 w - - 0 1";
const char *const KRK_FEN = "8/8/8/4k3/8/8/8/R3K3 w - - 0 1";

std::string contents(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write(const std::string &file, const std::string &bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

bool ready(UciSession &engine, const std::string &paths) {
  engine.send("setoption name NalimovPath value " + paths);
  engine.send("isready");
  return engine.wait_for("^readyok$").has_value();
}

// KQK, KRK, KPK and KQKR with their bitbases, made in the build tree by the
// first test to need them: the generator keeps sound files, so each test's run
// of it only checks them, and runs side by side end with the same files.
class OwnTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    made = std::string(QUARVEL_BUILD_DIR) + "/test-own-tables";
    CommandRun run = run_command(std::string(QUARVEL_BUILD_DIR) + "/quarvel-egbb-gen --out " + made +
                                 " --dtm --jobs 2 kqkr kpk 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
  }

  void SetUp() override {
    char name[] = "/tmp/quarvel-own-damaged-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    scratch = name;
  }
  void TearDown() override { std::system(("rm -rf " + scratch).c_str()); }

  // A folder with the made tables, kqkr.qdtm replaced by what `damage` puts there.
  std::string folder_with(const std::string &label, void (*damage)(const std::string &, const std::string &)) {
    std::string folder = scratch + "/" + label;
    EXPECT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (const char *name : {"kqk", "krk", "kqkr"})
      write(folder + "/" + name + ".qdtm", contents(made + "/" + name + ".qdtm"));
    std::string table = folder + "/kqkr.qdtm";
    std::string sound = contents(table);
    unlink(table.c_str());
    damage(table, sound);
    return folder;
  }

  static std::string made;
  std::string scratch;
};
std::string OwnTables::made;

// A won four-man ending: the tables' mate at once, the library's three-man files
// beside them or not.
TEST_F(OwnTables, WonFourMenPositionShowsTheTablesMate) {
  for (std::string paths : {made, std::string(PACKAGED_TABLES) + ";" + made}) {
    SCOPED_TRACE(paths);
    UciSession engine;
    ASSERT_TRUE(ready(engine, paths));
    Answer answer = search(engine, KQKR_FEN, 6);
    EXPECT_NE(answer.score.find(" score mate 33 "), std::string::npos) << answer.score;
    EXPECT_GT(answer.hits, 0);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
  }
}

// Our three-man distances are the library's, so every search decides alike
// whichever of them answers, and with both our tables take the probes.
TEST_F(OwnTables, ThreeMenSearchesDecideAsWithTheLibrary) {
  const char *fens[] = {KRK_FEN, "8/8/8/4k3/8/8/8/KQ6 w - - 0 1", "8/8/8/8/4k3/8/4P3/4K3 b - - 0 1",
                        "8/8/8/8/8/2k5/7q/K7 b - - 0 1"};
  for (const char *fen : fens) {
    SCOPED_TRACE(fen);
    std::vector<std::vector<std::string>> decided;
    for (std::string paths : {std::string(PACKAGED_TABLES), made, made + ";" + PACKAGED_TABLES}) {
      UciSession engine;
      ASSERT_TRUE(ready(engine, paths));
      Answer answer = search(engine, fen, 7);
      EXPECT_GT(answer.hits, 0) << paths;
      decided.push_back(answer.decisions);
      engine.send("quit");
      EXPECT_EQ(engine.wait_exit(), 0);
    }
    EXPECT_EQ(decided[0], decided[1]);
    EXPECT_EQ(decided[0], decided[2]);
  }
}

// Whatever lies under a table's name, the engine answers at once, leaves that
// table out and keeps answering from the sound ones.
TEST_F(OwnTables, DamagedTablesAreLeftOutAndTheSoundOnesAnswer) {
  struct Case {
    const char *label;
    void (*damage)(const std::string &, const std::string &);
  };
  const Case cases[] = {
      {"truncated", [](const std::string &f, const std::string &s) { write(f, s.substr(0, s.size() / 2)); }},
      {"zeros", [](const std::string &f, const std::string &s) { write(f, std::string(s.size(), '\0')); }},
      {"header", [](const std::string &f, const std::string &s) { write(f, s.substr(0, 40) + '\x55' + s.substr(41)); }},
      {"fifo", [](const std::string &f, const std::string &) { EXPECT_EQ(mkfifo(f.c_str(), 0644), 0); }},
      {"directory", [](const std::string &f, const std::string &) { EXPECT_EQ(mkdir(f.c_str(), 0755), 0); }},
      {"device", [](const std::string &f, const std::string &) { EXPECT_EQ(symlink("/dev/zero", f.c_str()), 0); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::string folder = folder_with(c.label, c.damage);
    UciSession engine;
    ASSERT_TRUE(ready(engine, folder));
    Answer rook = search(engine, KRK_FEN, 3);
    EXPECT_NE(rook.score.find(" score mate 14 "), std::string::npos) << rook.score;
    EXPECT_GT(rook.hits, 0);
    Answer queen = search(engine, KQKR_FEN, 3);
    EXPECT_NE(queen.score.find(" score cp "), std::string::npos) << queen.score;
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0) << engine.error_text();
  }
}

// Flipped bits inside the compressed blocks: those blocks answer nothing (the
// search goes on without them), the table's other blocks and the other tables
// answer as before.
TEST_F(OwnTables, FlippedBitsInBlocksCostOnlyThoseBlocks) {
  std::string folder = folder_with("flipped", [](const std::string &f, const std::string &s) {
    std::string bytes = s;
    for (std::size_t at = bytes.size() / 2; at < bytes.size(); at += 997) bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
    write(f, bytes);
  });
  UciSession engine;
  ASSERT_TRUE(ready(engine, folder));
  Answer rook = search(engine, KRK_FEN, 3);
  EXPECT_NE(rook.score.find(" score mate 14 "), std::string::npos) << rook.score;
  for (const char *fen : {KQKR_FEN, "8/8/8/8/3r4/8/1k6/6KQ w - - 0 1", "3r4/8/8/8/8/8/k7/6KQ b - - 0 1"})
    EXPECT_FALSE(search(engine, fen, 5).score.empty()) << fen;
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0) << engine.error_text();
}

// A path longer than any the system takes finds nothing and costs nothing; the
// sound directory after it still answers.
TEST_F(OwnTables, OverlongPathFindsNothing) {
  std::string overlong = "/" + std::string(5000, 'q');
  UciSession engine;
  ASSERT_TRUE(ready(engine, overlong + ";" + made));
  Answer answer = search(engine, KQKR_FEN, 4);
  EXPECT_NE(answer.score.find(" score mate 33 "), std::string::npos) << answer.score;
  ASSERT_TRUE(ready(engine, overlong));
  EXPECT_NE(search(engine, KQKR_FEN, 4).score.find(" score cp "), std::string::npos);
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

// Changing the path or the cache while idle: every setting answers as a fresh
// engine with it does, down to the smallest cache.
TEST_F(OwnTables, PathAndCacheChangesAnswerAsAFreshEngine) {
  std::vector<std::string> fresh;
  {
    UciSession engine;
    ASSERT_TRUE(ready(engine, made));
    fresh = search(engine, KQKR_FEN, 6).decisions;
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
  }
  UciSession engine;
  ASSERT_TRUE(ready(engine, made));
  EXPECT_EQ(search(engine, KQKR_FEN, 6).decisions, fresh);
  ASSERT_TRUE(ready(engine, "<empty>"));
  EXPECT_NE(search(engine, KQKR_FEN, 6).score.find(" score cp "), std::string::npos);
  ASSERT_TRUE(ready(engine, made));
  engine.send("ucinewgame");
  EXPECT_EQ(search(engine, KQKR_FEN, 6).decisions, fresh);
  engine.send("setoption name NalimovCache value 1");
  engine.send("ucinewgame");
  EXPECT_EQ(search(engine, KQKR_FEN, 6).decisions, fresh);
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

}  // namespace
