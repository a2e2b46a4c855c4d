// SPDX-License-Identifier: GPL-3.0-or-later
// The endgame databases as a GUI sees them: options set over UCI, answers in the
// engine's own output.
#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "egdb/endgame_positions.h"
#include "egdb/saved_variable.h"
#include "egdb/search_answer.h"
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
    // The first half of the library: its headers name segments the file lacks.
    ASSERT_EQ(mkdir((directory + "/half").c_str(), 0755), 0);
    std::ifstream built(std::string(QUARVEL_BUILD_DIR) + "/egbbso64.so", std::ios::binary);
    std::string library((std::istreambuf_iterator<char>(built)), std::istreambuf_iterator<char>());
    ASSERT_GT(library.size(), 1000u);
    std::ofstream(directory + "/half/egbbso64.so", std::ios::binary) << library.substr(0, library.size() / 2);
  }
  void TearDown() override { std::system(("rm -rf " + directory).c_str()); }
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

// A FIFO in place of the library is no library, and neither is a cut-off one:
// the engine neither waits on it nor loads it, whether the path was set before
// initialisation or after.
TEST_F(BitbaseDirectories, LibraryThatCannotBeLoadedIsReported) {
  for (const char *folder : {"/fifo/", "/half/"}) {
    for (bool after_initialisation : {false, true}) {
      SCOPED_TRACE(std::string(folder) + (after_initialisation ? " after" : " before") + " initialisation");
      UciSession engine;
      if (after_initialisation) {
        engine.send("isready");
        ASSERT_TRUE(engine.wait_for("^readyok$"));
      }
      engine.send("setoption name EGBB Path value " + directory + folder);
      engine.send("isready");
      ASSERT_TRUE(engine.wait_for("^readyok$"));
      EXPECT_EQ(engine.matching("^EgbbProbe not Loaded!$").size(), after_initialisation ? 2u : 1u);
      int score = kqk_score(engine);
      EXPECT_GT(score, 0);
      EXPECT_LT(score, 5000);
      engine.send("quit");
      EXPECT_EQ(engine.wait_exit(), 0);
    }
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

const char *const KQK_FEN = "8/8/8/4k3/8/8/8/KQ6 w - - 0 1";
const char *const KRK_FEN = "8/8/8/4k3/8/8/8/R3K3 w - - 0 1";

// What may lie under a table's name instead of the table.
enum class Damage { FIFO, LINK_TO_URANDOM, ZEROS, LINK_TO_ZERO, TRUNCATED, RANDOM };
constexpr Damage EVERY_DAMAGE[] = {Damage::FIFO,         Damage::LINK_TO_URANDOM, Damage::ZEROS,
                                   Damage::LINK_TO_ZERO, Damage::TRUNCATED,       Damage::RANDOM};

// The engine hands the tablebase library a private temporary folder; the tests
// give the engine a temporary directory of their own to see that it goes again.
class DamagedTables : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/quarvel-egdb-damaged-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    directory = name;
    temporary = directory + "/tmp";
    ASSERT_EQ(mkdir(temporary.c_str(), 0755), 0);
    setenv("TMPDIR", temporary.c_str(), 1);
  }
  void TearDown() override { std::system(("rm -rf " + directory).c_str()); }

  // A new folder with kqk damaged, and the packaged tables beside it when asked.
  std::string folder_with(Damage damage, bool other_tables) {
    std::string folder = directory + "/tables" + std::to_string(++folders);
    EXPECT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (const char *name : {"krk", "kbk", "knk", "kpk"})
      if (other_tables) copy(std::string(PACKAGED_TABLES) + "/" + name + ".gtb.cp4", folder + "/" + name + ".gtb.cp4");
    std::string kqk = folder + "/kqk.gtb.cp4";
    std::string real = contents(std::string(PACKAGED_TABLES) + "/kqk.gtb.cp4");
    std::mt19937 random(folders);
    std::string noise(real.size(), '\0');
    for (char &c : noise) c = static_cast<char>(random());
    switch (damage) {
      case Damage::FIFO: EXPECT_EQ(mkfifo(kqk.c_str(), 0644), 0); break;
      case Damage::LINK_TO_URANDOM: EXPECT_EQ(symlink("/dev/urandom", kqk.c_str()), 0); break;
      case Damage::ZEROS: std::ofstream(kqk, std::ios::binary) << std::string(real.size(), '\0'); break;
      case Damage::LINK_TO_ZERO: EXPECT_EQ(symlink("/dev/zero", kqk.c_str()), 0); break;
      case Damage::TRUNCATED: std::ofstream(kqk, std::ios::binary) << real.substr(0, real.size() / 2); break;
      case Damage::RANDOM: std::ofstream(kqk, std::ios::binary) << noise; break;
    }
    return folder;
  }
  // The entries of the engine's temporary directory.
  int temporary_entries() {
    int count = 0;
    DIR *listing = opendir(temporary.c_str());
    while (dirent *item = listing != nullptr ? readdir(listing) : nullptr)
      count += item->d_name[0] != '.';
    if (listing != nullptr) closedir(listing);
    return count;
  }

  static std::string contents(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void copy(const std::string &from, const std::string &to) {
    std::ofstream(to, std::ios::binary) << contents(from);
  }

  std::string directory;
  std::string temporary;
  SavedVariable saved_temporary{"TMPDIR"};
  int folders = 0;
};

// Whatever lies under kqk's name, the engine answers at once, has no table for
// that ending and answers every other ending from its table as before.
TEST_F(DamagedTables, AreLeftOutAndTheOtherTablesAnswer) {
  for (Damage damage : EVERY_DAMAGE) {
    for (bool after_initialisation : {false, true}) {
      SCOPED_TRACE("damage " + std::to_string(static_cast<int>(damage)) +
                   (after_initialisation ? " after" : " before") + " initialisation");
      std::string folder = folder_with(damage, true);
      UciSession engine;
      if (after_initialisation) {
        engine.send("isready");
        ASSERT_TRUE(engine.wait_for("^readyok$"));
      }
      engine.send("setoption name NalimovPath value " + folder);
      engine.send("isready");
      ASSERT_TRUE(engine.wait_for("^readyok$"));
      EXPECT_EQ(temporary_entries(), 1);
      Answer rook = search(engine, KRK_FEN, 3);
      EXPECT_NE(rook.score.find(" score mate 14 "), std::string::npos) << rook.score;
      EXPECT_GT(rook.hits, 0);
      Answer queen = search(engine, KQK_FEN, 3);
      EXPECT_NE(queen.score.find(" score cp "), std::string::npos) << queen.score;
      EXPECT_EQ(queen.hits, 0);
      engine.send("quit");
      EXPECT_EQ(engine.wait_exit(), 0) << engine.error_text();
      EXPECT_EQ(temporary_entries(), 0);
    }
  }
}

// A damaged copy of a table behind the sound one: every setting of the path
// answers as a fresh engine does, from the sound table, and each leaves one
// private folder behind it while it lasts.
TEST_F(DamagedTables, SettingThePathAgainAnswersAsAFreshEngine) {
  for (Damage damage : {Damage::TRUNCATED, Damage::ZEROS, Damage::RANDOM}) {
    SCOPED_TRACE("damage " + std::to_string(static_cast<int>(damage)));
    const std::string setting =
        std::string("setoption name NalimovPath value ") + PACKAGED_TABLES + ";" + folder_with(damage, false);
    UciSession engine;
    for (int time = 0; time < 3; ++time) {
      engine.send(setting);
      Answer answer = search(engine, KQK_FEN, 5);
      EXPECT_NE(answer.score.find(" score mate 9 "), std::string::npos) << time << ": " << answer.score;
      EXPECT_GT(answer.hits, 0) << time;
      EXPECT_EQ(temporary_entries(), 1) << time;
    }
    engine.send("setoption name NalimovPath value <empty>");
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("^readyok$"));
    EXPECT_EQ(temporary_entries(), 0);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0) << engine.error_text();
  }
}

}  // namespace
