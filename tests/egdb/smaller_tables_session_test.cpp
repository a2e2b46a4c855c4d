// SPDX-License-Identifier: GPL-3.0-or-later
// Tables whose smaller tables are missing or damaged, as a GUI sees them: such a
// table answers nothing (its exact values beside the search's guesses of the
// smaller ending would make the engine play a slower mate), the next isready
// says once which tables were left out and why, and the mate shown is never
// longer than the shortest.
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

// Mate in 9 by a1b1 (taking the rook into KQK); without KQK's table beside
// KQKR's the engine showed mate 35 and played a1a2.
const char *const KQKR_FEN = "Q7/8/8/8/8/2k5/8/Kr6 w - - 0 1";
// Mate in 6 by d7d8q; without KQK's table beside KPK's the engine showed mate 8.
const char *const KPK_FEN = "4K3/k2P4/8/8/8/8/8/8 w - - 0 1";

std::string contents(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write(const std::string &file, const std::string &bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The last score of a search: "score cp" (any value) or "score mate N".
std::string score_of(UciSession &engine, const char *fen, int depth) {
  Answer answer = search(engine, fen, depth);
  std::size_t at = answer.score.find(" score ");
  if (at == std::string::npos) return "no score: " + answer.score;
  if (answer.score.compare(at, 10, " score cp ") == 0) return "score cp";
  std::size_t end = answer.score.find(' ', at + 12);
  return answer.score.substr(at + 1, end - at - 1);
}

// Our tables made in the build tree (the same set as the other tests of our
// tables: the generator keeps sound files, so a second run only checks them).
class SmallerTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    made = std::string(QUARVEL_BUILD_DIR) + "/test-own-tables";
    CommandRun run = run_command(std::string(QUARVEL_BUILD_DIR) + "/quarvel-egbb-gen --out " + made +
                                 " --dtm --jobs 2 kqkr kpk 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
  }

  void SetUp() override {
    char name[] = "/tmp/quarvel-smaller-tables-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    scratch = name;
  }
  void TearDown() override { std::system(("rm -rf " + scratch).c_str()); }

  // A new folder of these files, each taken from `from` ("kqk.qdtm"); a name
  // after "zeros:" becomes a file of as many zero bytes.
  std::string folder_of(const std::string &from, const std::vector<std::string> &files) {
    std::string folder = scratch + "/tables" + std::to_string(++folders);
    EXPECT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (std::string file : files) {
      bool zeros = file.rfind("zeros:", 0) == 0;
      if (zeros) file = file.substr(6);
      std::string bytes = contents(from + "/" + file);
      EXPECT_FALSE(bytes.empty()) << file;
      write(folder + "/" + file, zeros ? std::string(bytes.size(), '\0') : bytes);
    }
    return folder;
  }

  static std::string made;
  std::string scratch;
  int folders = 0;
};
std::string SmallerTables::made;

struct Case {
  const char *label;
  std::vector<std::string> own;      // from our tables
  std::vector<std::string> library;  // from the packaged ones
  const char *note;                  // the info string's text, or "" for none
  const char *fen;
  std::vector<std::string> scores;   // what the search may show
};

// Each folder, set while the engine is up or before it starts: the note once,
// at the next isready only, and a search that never shows a longer mate. Where
// the smaller table is at hand in the other reader's files, that one answers.
TEST_F(SmallerTables, TablesWantingOneAreLeftOutAndSaidSoOnce) {
  const Case cases[] = {
      {"our kqk missing", {"krk.qdtm", "kbk.qdtm", "knk.qdtm", "kpk.qdtm", "kqkr.qdtm"}, {},
       "tables left out for want of kqk: kpk.qdtm kqkr.qdtm", KQKR_FEN, {"score cp", "score mate 9"}},
      {"our krk zero-filled", {"kqk.qdtm", "zeros:krk.qdtm", "kbk.qdtm", "knk.qdtm", "kpk.qdtm", "kqkr.qdtm"}, {},
       "tables left out for want of krk: kpk.qdtm kqkr.qdtm", KQKR_FEN, {"score mate 9"}},
      {"our kqk in the library's files only", {"krk.qdtm", "kqkr.qdtm"}, {"kqk.gtb.cp4"},
       "tables left out for want of kqk.qdtm: kqkr.qdtm", KQKR_FEN, {"score mate 9"}},
      {"the library's kqk missing", {}, {"kbk.gtb.cp4", "knk.gtb.cp4", "kpk.gtb.cp4"},
       "tables left out for want of kqk krk: kpk.gtb.cp4", KPK_FEN, {"score cp", "score mate 6"}},
      {"the library's kqk zero-filled", {}, {"zeros:kqk.gtb.cp4", "kbk.gtb.cp4", "knk.gtb.cp4", "kpk.gtb.cp4"},
       "tables left out for want of kqk krk: kpk.gtb.cp4", KPK_FEN, {"score cp", "score mate 6"}},
      {"the library's kqk in our tables", {"kqk.qdtm", "krk.qdtm"}, {"kbk.gtb.cp4", "knk.gtb.cp4", "kpk.gtb.cp4"},
       "", KPK_FEN, {"score mate 6"}},
      {"every table", {"kqk.qdtm", "krk.qdtm", "kbk.qdtm", "knk.qdtm", "kpk.qdtm", "kqkr.qdtm"}, {}, "", KQKR_FEN,
       {"score mate 9"}},
  };
  for (const Case &c : cases) {
    for (bool engine_up : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (engine_up ? ", set while up" : ", set before the start"));
      std::string path = folder_of(made, c.own);
      if (!c.library.empty()) path += ";" + folder_of(PACKAGED_TABLES, c.library);
      UciSession engine;
      if (engine_up) {
        engine.send("isready");
        ASSERT_TRUE(engine.wait_for("^readyok$"));
      }
      std::size_t mark = engine.lines().size();
      engine.send("setoption name NalimovPath value " + path);
      engine.send("isready");
      ASSERT_TRUE(engine.wait_for("^readyok$"));
      engine.send("isready");
      ASSERT_TRUE(engine.wait_for("^readyok$"));
      std::vector<std::string> notes = engine.matching("^info string ", mark);
      if (*c.note == '\0') {
        EXPECT_TRUE(notes.empty()) << notes.front();
      } else {
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0], std::string("info string ") + c.note);
        // Said before the first readyok, where a GUI setting the path reads.
        const std::vector<std::string> &lines = engine.lines();
        std::size_t note_at = mark, ready_at = mark;
        while (lines[note_at] != notes[0]) ++note_at;
        while (lines[ready_at] != "readyok") ++ready_at;
        EXPECT_LT(note_at, ready_at);
      }
      std::string score = score_of(engine, c.fen, 12);
      bool allowed = false;
      for (const std::string &expected : c.scores) allowed = allowed || score == expected;
      EXPECT_TRUE(allowed) << score;
      engine.send("quit");
      EXPECT_EQ(engine.wait_exit(), 0) << engine.error_text();
    }
  }
}

}  // namespace
