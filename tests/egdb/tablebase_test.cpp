// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "board/attack.h"
#include "board/board.h"
#include "board/move.h"
#include "board/movegen.h"
#include "core/options.h"
#include "egdb/endgame_positions.h"
#include "egdb/tablebase.h"
#include "eval/eval.h"
#include "eval/eval_params.h"
#include "uci/uci.h"

namespace {

constexpr int NOT_WRITTEN = 123456;

void open_tables(const std::string &path) {
  option_store("NalimovPath", path.c_str());
  tb_cache_free();
  tb_init();
  tb_cache_alloc();
}

std::unique_ptr<Board> board_of(const std::string &fen) {
  auto board = std::make_unique<Board>();
  board_from_fen(*board, fen.c_str());
  return board;
}

// Probe score, or NOT_WRITTEN when the probe fails.
int probe(const Board &board) {
  int score = NOT_WRITTEN;
  return tb_probe(board, score) ? score : NOT_WRITTEN;
}

int probe_fen(const std::string &fen) { return probe(*board_of(fen)); }

// Mates keep their distance; every other score stands for a draw.
int normalised(int score) { return score > SCORE_EVAL_LIMIT || score < -SCORE_EVAL_LIMIT ? score : 0; }

std::string make_temp_dir() {
  char name[] = "/tmp/quarvel-egdb-XXXXXX";
  return mkdtemp(name) != nullptr ? name : "";
}

void write_file(const std::string &file, const std::string &bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string read_file(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TablebaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { startup_tables(); }
  void SetUp() override { open_tables(PACKAGED_TABLES); }
  void TearDown() override { open_tables(PACKAGED_TABLES); }
};

TEST_F(TablebaseTest, PackagedTablesGiveThreeMen) { EXPECT_EQ(tb_max_men(), 3); }

// Exact distances as the tables give them, in both colour orders: a table lists
// the side with the extra man first, so a Black man exercises the exchange.
TEST_F(TablebaseTest, ScoresAreExactMateDistances) {
  struct Case {
    const char *fen;
    int score;
  } cases[] = {
      {"k7/8/1K6/8/8/8/7Q/8 w - - 0 1", 29999},   // Qh8 mates
      {"8/7q/8/8/8/1k6/8/K7 b - - 0 1", 29999},   // the same, colours exchanged
      {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", -30000},  // mated now
      {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", 29973},  // mate in 27 plies
      {"8/8/8/4k3/8/8/8/R3K3 b - - 0 1", -29972},  // mated in 28 plies
      {"r3k3/8/8/8/4K3/8/8/8 b - - 0 1", 29973},
      {"r3k3/8/8/8/4K3/8/8/8 w - - 0 1", -29972},
      {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 29979},  // the pawn wins in 21 plies
      {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", -29976},
      {"8/8/8/8/4p3/4k3/8/4K3 b - - 0 1", 29979},
  };
  for (const Case &c : cases) EXPECT_EQ(probe_fen(c.fen), c.score) << c.fen;
}

// A drawn table entry scores as any other draw: the contempt-aware draw score.
TEST_F(TablebaseTest, DrawsScoreTheDrawScore) {
  for (const char *contempt : {"0", "50"}) {
    option_store("Contempt Factor", contempt);
    eval_load_contempt(uci_board.side);
    bool moved_off_zero = false;
    for (const char *fen : {"8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", "k7/8/1K6/8/8/8/7Q/8 b - - 0 1",
                            "4k3/4p3/4K3/8/8/8/8/8 b - - 0 1", "8/8/3k4/8/8/3BK3/8/8 w - - 0 1"}) {
      auto board = board_of(fen);
      int score = probe(*board);
      EXPECT_EQ(score, eval_draw_score(*board)) << fen << " contempt " << contempt;
      moved_off_zero |= score != 0;
    }
    EXPECT_EQ(moved_off_zero, std::string(contempt) != "0") << "contempt " << contempt;
  }
  option_store("Contempt Factor", "0");
  eval_load_contempt(uci_board.side);
}

// Every probed score must follow from the children's scores by one ply of search.
TEST_F(TablebaseTest, ProbeAgreesWithOnePlySearchOverChildren) {
  std::mt19937 random(20261222);
  int decisive = 0;
  for (char man : {'Q', 'R', 'P', 'q', 'r', 'p'}) {
    for (int n = 0; n < 600; ++n) {
      std::string fen = lone_man_fen(random_lone_man(random, man));
      auto board = board_of(fen);
      int score = probe(*board);
      ASSERT_NE(score, NOT_WRITTEN) << fen;
      MoveList list;
      gen_legal_all(*board, list);
      int expected = -30001;
      for (int i = 0; i < list.count; ++i) {
        Board child = *board;
        MoveUndo undo;
        board_play(child, undo, list.entries[i]);
        // A capture leaves two bare kings, which no table holds: a draw.
        int child_score = child.men_total == 2 ? 0 : normalised(probe(child));
        ASSERT_NE(child_score, NOT_WRITTEN) << fen << " move " << i;
        int value = -child_score;
        if (value > SCORE_EVAL_LIMIT) --value;
        if (value < -SCORE_EVAL_LIMIT) ++value;
        if (value > expected) expected = value;
      }
      if (list.count == 0) {
        CheckInfo info;
        expected = attack_find_checkers(*board, info) > 0 ? -30000 : 0;
      }
      ASSERT_EQ(normalised(score), expected) << fen;
      decisive += expected != 0;
    }
  }
  EXPECT_GT(decisive, 1000);  // the sample is not all draws
}

TEST_F(TablebaseTest, PositionsBeyondTheTablesAreNotProbed) {
  for (const char *fen : {"4k3/8/8/8/8/8/8/1QRBNK2 w - - 0 1",  // five men on one side
                          "4k3/8/8/8/8/8/8/3QK2r w - - 0 1",    // four men, three-man tables
                          "4k3/8/8/8/8/8/8/4K3 w - - 0 1",      // bare kings: no table
                          "8/8/8/8/8/2k5/8/4K2R w K - 0 1"}) {  // a castling right left
    EXPECT_EQ(probe_fen(fen), NOT_WRITTEN) << fen;
  }
  EXPECT_NE(probe_fen("8/8/8/8/8/2k5/8/4K2R w - - 0 1"), NOT_WRITTEN);
}

// A bad path leaves the engine without tables, and a good one afterwards works again.
TEST_F(TablebaseTest, UnusablePathsGiveNoTables) {
  std::string damaged = make_temp_dir();
  std::string foreign = make_temp_dir();
  ASSERT_FALSE(damaged.empty());
  ASSERT_FALSE(foreign.empty());
  std::mt19937 random(7);
  std::string noise(9443, '\0');
  for (char &c : noise) c = static_cast<char>(random());
  write_file(damaged + "/kqk.gtb.cp4", noise);
  write_file(damaged + "/krk.gtb.cp4", "");
  write_file(foreign + "/notes.txt", "no tables here\n");
  write_file(foreign + "/kqk.gtb.cp4.old", read_file(std::string(PACKAGED_TABLES) + "/kqk.gtb.cp4"));
  write_file(foreign + "/kkq.gtb.cp4", read_file(std::string(PACKAGED_TABLES) + "/kqk.gtb.cp4"));
  for (const std::string &path : {std::string(""), std::string("<empty>"), std::string("/no/such/directory"),
                                  std::string(PACKAGED_TABLES) + "/kqk.gtb.cp4", damaged, foreign}) {
    open_tables(path);
    EXPECT_EQ(tb_max_men(), 0) << path;
    EXPECT_EQ(probe_fen("k7/8/1K6/8/8/8/7Q/8 w - - 0 1"), NOT_WRITTEN) << path;
  }
  open_tables("/no/such/directory;" + std::string(PACKAGED_TABLES));
  EXPECT_EQ(tb_max_men(), 3);
  EXPECT_EQ(probe_fen("k7/8/1K6/8/8/8/7Q/8 w - - 0 1"), 29999);
  std::system(("rm -rf " + damaged + " " + foreign).c_str());
}

// A damaged file is left out; the good tables beside it stay in use.
TEST_F(TablebaseTest, DamagedTableIsDroppedAlone) {
  std::string directory = make_temp_dir();
  ASSERT_FALSE(directory.empty());
  write_file(directory + "/kqk.gtb.cp4", std::string(9443, '\x5a'));
  write_file(directory + "/krk.gtb.cp4", read_file(std::string(PACKAGED_TABLES) + "/krk.gtb.cp4"));
  open_tables(directory);
  EXPECT_EQ(tb_max_men(), 3);
  EXPECT_EQ(probe_fen("k7/8/1K6/8/8/8/7Q/8 w - - 0 1"), NOT_WRITTEN);
  EXPECT_EQ(probe_fen("8/8/8/4k3/8/8/8/R3K3 w - - 0 1"), 29973);
  std::system(("rm -rf " + directory).c_str());
}

// Probing before the cache exists must not spoil the table for later probes, and a
// new cache size or a new path must leave probing intact.
TEST_F(TablebaseTest, CacheAndPathChangesKeepProbing) {
  option_store("NalimovPath", PACKAGED_TABLES);
  tb_cache_free();
  tb_init();
  EXPECT_EQ(probe_fen("k7/8/1K6/8/8/8/7Q/8 w - - 0 1"), NOT_WRITTEN);
  tb_cache_alloc();
  EXPECT_EQ(probe_fen("k7/8/1K6/8/8/8/7Q/8 w - - 0 1"), 29999);
  option_store("NalimovCache", "1");
  tb_cache_free();
  EXPECT_EQ(probe_fen("k7/8/1K6/8/8/8/7Q/8 w - - 0 1"), NOT_WRITTEN);
  tb_cache_alloc();
  EXPECT_EQ(probe_fen("k7/8/1K6/8/8/8/7Q/8 w - - 0 1"), 29999);
  option_store("NalimovCache", "16");
  open_tables("<empty>");
  open_tables(PACKAGED_TABLES);
  EXPECT_EQ(probe_fen("8/8/8/4k3/8/8/8/R3K3 w - - 0 1"), 29973);
}

// The library reports success for a cache it could not allocate; the engine must
// notice and stop rather than play on without probes.
TEST_F(TablebaseTest, CacheThatCannotBeSetUpIsFatal) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
#endif
  EXPECT_EQ(probe_fen("k7/8/1K6/8/8/8/7Q/8 w - - 0 1"), 29999);
  auto impossible_cache = [] {
    // Room for 200 megabytes more than the process holds now, and a cache of 512.
    long pages = 0;
    std::FILE *status = std::fopen("/proc/self/statm", "r");
    if (status == nullptr || std::fscanf(status, "%ld", &pages) != 1) std::_Exit(2);
    rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + 200u * 1048576u;
    rlimit room = {limit, limit};
    if (setrlimit(RLIMIT_AS, &room) != 0) std::_Exit(2);
    option_store("NalimovCache", "512");
    tb_cache_free();
    tb_cache_alloc();
    std::_Exit(0);
  };
  EXPECT_EXIT(impossible_cache(), ::testing::ExitedWithCode(1),
              "^tb_cache_alloc\\(\\): FTbSetCacheSize\\(\\) failed\n$");
}

}  // namespace
