// SPDX-License-Identifier: GPL-3.0-or-later
// The fifty-move rule's tables behind NalimovPath, as a GUI sees them: the
// half-move clock of the position decides whether a table win is a win, and
// whether its mate is shown; without sound .qdtz files the engine answers as
// with the distance-to-mate tables alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "egdb/search_answer.h"
#include "egdb/tables/ending.h"
#include "egdb/tables/file.h"
#include "uci/harness.h"

namespace {

// Mate in 33 (65 plies) at clock 0; its next zeroing move (taking the rook)
// comes within 51 to 60 plies.
const char *const KQKR_AT = "8/8/3k4/3r4/8/8/8/KQ6 w - - ";
const char *const KQK_FEN = "8/8/8/4k3/8/8/8/KQ6 w - - 0 1";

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

std::string kqkr(int clock) { return std::string(KQKR_AT) + std::to_string(clock) + " 1"; }

// The own tables of KQKR and KPK (and what they turn into), made in the build
// tree as the other session tests make them.
class RuleTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    made = std::string(QUARVEL_BUILD_DIR) + "/test-own-tables";
    CommandRun run = run_command(std::string(QUARVEL_BUILD_DIR) + "/quarvel-egbb-gen --out " + made +
                                 " --dtm --jobs 2 kqkr kpk 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
  }

  void SetUp() override {
    char name[] = "/tmp/quarvel-dtz-session-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    scratch = name;
  }
  void TearDown() override { std::system(("rm -rf " + scratch).c_str()); }

  // A folder with the made distance-to-mate tables and, for each name given,
  // its distance-to-zeroing table as `change` leaves it.
  std::string folder_with(const std::string &label, std::initializer_list<const char *> zeroing,
                          std::string (*change)(const std::string &) = nullptr) {
    std::string folder = scratch + "/" + label;
    EXPECT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (const char *name : {"kqk", "krk", "kqkr"})
      write(folder + "/" + name + ".qdtm", contents(made + "/" + name + ".qdtm"));
    for (const char *name : zeroing) {
      std::string bytes = contents(made + "/" + name + ".qdtz");
      write(folder + "/" + name + ".qdtz", change != nullptr ? change(bytes) : bytes);
    }
    return folder;
  }

  static std::string made;
  std::string scratch;
};
std::string RuleTables::made;

// One search of each clock: the mate while it fits, then a win below the mates
// while the capture fits, then the draw.
TEST_F(RuleTables, TheClockDecidesBetweenMateWinAndDraw) {
  UciSession engine;
  ASSERT_TRUE(ready(engine, folder_with("rule", {"kqk", "krk", "kqkr"})));
  struct Case {
    int clock;
    const char *score;
  };
  for (const Case &c : {Case{0, " score mate 33 "}, Case{35, " score mate 33 "}, Case{40, " score cp 29436 "},
                        Case{80, " score cp 0 "}, Case{99, " score cp 0 "}}) {
    engine.send("ucinewgame");
    Answer answer = search(engine, kqkr(c.clock), 6);
    EXPECT_NE(answer.score.find(c.score), std::string::npos) << c.clock << ": " << answer.score;
    // At 99 every move reaches the rule's hundredth ply: no probe is needed.
    if (c.clock < 99) {
      EXPECT_GT(answer.hits, 0) << c.clock;
    }
  }
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

// Where the mate fits in the clock the search decides exactly as without the
// new files; where it does not, only the zeroing tables change the answer.
TEST_F(RuleTables, WhereTheMateFitsPlayIsAsBefore) {
  std::string with = folder_with("with", {"kqk", "krk", "kqkr"}), without = folder_with("without", {});
  for (int clock : {0, 20}) {
    std::vector<std::string> decided[2];
    int i = 0;
    for (const std::string &folder : {with, without}) {
      UciSession engine;
      ASSERT_TRUE(ready(engine, folder));
      decided[i++] = search(engine, kqkr(clock), 7).decisions;
      engine.send("quit");
      EXPECT_EQ(engine.wait_exit(), 0);
    }
    EXPECT_EQ(decided[0], decided[1]) << clock;
  }
}

// Tables that make every KQK win a mate in 101 moves, and every one of them a
// cursed win (its losses blessed): no line shows a mate and the position scores
// as the draw; without the zeroing table the same search shows the mate.
TEST_F(RuleTables, AWinBeyondTheRuleNeverShowsAMate) {
  BbEnding ending;
  ASSERT_EQ(bb_ending_parse("kqk", ending), BB_PARSE_OK);
  // Distance codes: plies to mate + 1, even for a win of the side to move.
  BbWriteSettings far{BB_FILE_BLOCKS, 1,
                      [](void *, int side, uint64_t, uint8_t *out, std::size_t bytes) {
                        std::memset(out, side == 0 ? 202 : 201, bytes);
                      },
                      nullptr, 1};
  BbWriteSettings cursed{BB_FILE_BLOCKS, 1,
                         [](void *, int side, uint64_t, uint8_t *out, std::size_t bytes) {
                           std::memset(out, side == 0 ? DTZ_CURSED_WIN : DTZ_BLESSED_LOSS, bytes);
                         },
                         nullptr, 1};
  cursed.dtz = true;
  std::string error;
  std::string plain = folder_with("plain", {}), rule = folder_with("cursed", {"krk", "kqkr"});
  for (const std::string &folder : {plain, rule}) {
    std::remove((folder + "/kqk.qdtm").c_str());
    ASSERT_TRUE(bb_file_write(folder, ending, far, error)) << error;
  }
  ASSERT_TRUE(bb_file_write(rule, ending, cursed, error)) << error;
  UciSession engine;
  ASSERT_TRUE(ready(engine, rule));
  std::size_t mark = engine.lines().size();
  Answer answer = search(engine, KQK_FEN, 8);
  EXPECT_NE(answer.score.find(" score cp 0 "), std::string::npos) << answer.score;
  EXPECT_TRUE(engine.matching(" score mate ", mark).empty());
  ASSERT_TRUE(ready(engine, plain));
  engine.send("ucinewgame");
  answer = search(engine, KQK_FEN, 8);
  EXPECT_NE(answer.score.find(" score mate 101 "), std::string::npos) << answer.score;
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

// Damaged zeroing tables: the engine answers at once, says nothing of them, and
// plays and scores as with the distance-to-mate tables alone (the mate shown
// even where the clock rules it out, as before).
TEST_F(RuleTables, DamagedZeroingTablesLeaveTheEngineAsBefore) {
  struct Case {
    const char *label;
    std::string (*change)(const std::string &);
  };
  const Case cases[] = {
      {"truncated", [](const std::string &s) { return s.substr(0, s.size() / 2); }},
      {"header", [](const std::string &s) { return s.substr(0, 40) + '\x55' + s.substr(41); }},
      // The side stored alone named as the other (16 White, 17 Black): the
      // checksum over the header and index then fails.
      {"side", [](const std::string &s) { return s.substr(0, 56) + static_cast<char>(s[56] ^ 1) + s.substr(57); }},
      {"flipped",
       [](const std::string &s) {
         std::string bytes = s;
         for (std::size_t at = 200; at < bytes.size(); at += 97) bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
         return bytes;
       }},
  };
  std::vector<std::string> before;
  {
    UciSession engine;
    ASSERT_TRUE(ready(engine, folder_with("none", {})));
    Answer answer = search(engine, kqkr(80), 6);
    EXPECT_NE(answer.score.find(" score mate 33 "), std::string::npos) << answer.score;
    before = answer.decisions;
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    UciSession engine;
    ASSERT_TRUE(ready(engine, folder_with(c.label, {"kqkr"}, c.change)));
    EXPECT_EQ(search(engine, kqkr(80), 6).decisions, before);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_EQ(engine.error_text(), "");
  }
}

}  // namespace
