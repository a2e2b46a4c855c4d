// SPDX-License-Identifier: GPL-3.0-or-later
// Distance-to-zeroing tables as quarvel-egbb-gen --dtm makes them, read through
// the engine's reader: against the distance-to-mate tables where the two must
// agree, against every position's moves, and byte for byte across runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "egdb/dtm_probe.h"
#include "egdb/dtz_probe.h"
#include "egdb/tables/dtz.h"
#include "egdb/tables/ending.h"
#include "egdb/tables/file.h"
#include "egdb/tables/index.h"
#include "uci/harness.h"

namespace {

constexpr std::size_t CACHE_BYTES = 4 << 20;

CommandRun generator(const std::string &arguments) {
  return run_command(std::string(QUARVEL_BUILD_DIR) + "/quarvel-egbb-gen " + arguments + " 2>&1");
}

std::vector<std::string> made_directories;

struct MadeDirectoriesRemoval : ::testing::Environment {
  void TearDown() override {
    for (const std::string &directory : made_directories) std::system(("rm -rf " + directory).c_str());
  }
};
const ::testing::Environment *const made_directories_removal =
    ::testing::AddGlobalTestEnvironment(new MadeDirectoriesRemoval);

std::string make_temp_dir() {
  char name[] = "/tmp/quarvel-dtz-XXXXXX";
  if (mkdtemp(name) == nullptr) return "";
  made_directories.push_back(name);
  return name;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

BbEnding ending_named(const char *name) {
  BbEnding ending;
  EXPECT_EQ(bb_ending_parse(name, ending), BB_PARSE_OK) << name;
  return ending;
}

bool position_at(const BbEnding &ending, int side, uint64_t index, BbMen &men) {
  uint8_t squares[BB_MAX_MEN];
  if (!bb_decode(ending, index, squares)) return false;
  bb_ending_men(ending, squares, men);
  return bb_legal(men, side) && bb_index(ending, squares) == index;
}

BbMen mirrored(const BbMen &men) {
  BbMen out = men;
  for (int i = 0; i < men.count; ++i) {
    out.colour[i] = static_cast<uint8_t>(men.colour[i] ^ 1);
    out.square[i] = static_cast<uint8_t>(men.square[i] ^ 56);
  }
  return out;
}

void open_readers(const std::string &directory) {
  dtm_probe_reset();
  dtz_probe_reset();
  dtm_probe_add_directory(directory.c_str());
  dtz_probe_add_directory(directory.c_str());
  ASSERT_TRUE(dtm_probe_set_cache(CACHE_BYTES));
  ASSERT_TRUE(dtz_probe_set_cache(CACHE_BYTES));
}

// The code a position must have by its legal moves, read through the reader:
// mated a loss at 0 plies, stalemated a draw, otherwise the best move's, a
// zeroing move (capture, promotion, pawn move) starting its child's count afresh.
// Written out here on its own, not with the generator's helpers.
int code_by_moves(const BbMen &men, int side) {
  BbMove moves[BB_MAX_MOVES];
  int count = bb_moves(men, side, moves);
  if (count == 0) return bb_in_check(men, side) ? DTZ_LOSS_0 : DTZ_DRAW;
  int best_rank = -100000, best = -1;
  for (int m = 0; m < count; ++m) {
    BbMen after;
    bb_play(men, moves[m], after);
    int child = dtz_probe(after, side ^ 1, DTZ_PROBE_NO_EP);
    if (child == DTZ_PROBE_NONE) return -1;
    bool zeroing = moves[m].captured >= 0 || men.kind[moves[m].man] == BB_PAWN;
    int mine;
    if (child == DTZ_DRAW) {
      mine = DTZ_DRAW;
    } else if (child == DTZ_CURSED_WIN || child == DTZ_BLESSED_LOSS) {
      mine = child == DTZ_CURSED_WIN ? DTZ_BLESSED_LOSS : DTZ_CURSED_WIN;
    } else {
      int plies = zeroing ? 1 : dtz_plies(child) + 1;
      bool win = dtz_code_loses(child);
      mine = plies > 100 ? (win ? DTZ_CURSED_WIN : DTZ_BLESSED_LOSS) : win ? dtz_win(plies) : dtz_loss(plies);
    }
    // Fastest win, cursed win, draw, blessed loss, longest loss.
    int rank = dtz_code_wins(mine)    ? 1000 - dtz_plies(mine)
               : dtz_code_loses(mine) ? dtz_plies(mine) - 1000
               : mine == DTZ_CURSED_WIN ? 500
               : mine == DTZ_BLESSED_LOSS ? -500
                                          : 0;
    if (rank > best_rank) best_rank = rank, best = mine;
  }
  return best;
}

// Every position of the endings (or every `stride`-th index), both colours of
// the stronger side.
template <typename Check>
void for_every_position(const char *name, const Check &check, uint64_t stride = 1) {
  BbEnding ending = ending_named(name);
  for (int side = 0; side < 2; ++side)
    for (uint64_t i = 0; i < bb_positions(ending); i += stride) {
      BbMen men;
      if (position_at(ending, side, i, men)) check(men, side, i);
    }
}

// One solve of KBNK and KPKP (and the four-man endings of a piece a side KPKP
// turns into) for every check of the tables' contents: the test runs as one
// process, so the tables are made once.
TEST(DtzTables, FourMenTablesFollowFromTheirMoves) {
  std::string directory = make_temp_dir();
  CommandRun run = generator("--out " + directory + " --dtm --jobs 4 kbnk kpkp");
  ASSERT_EQ(run.status, 0) << run.output;
  {
    SCOPED_TRACE("--verify");
    CommandRun check = generator("--verify " + directory + " --dtm --jobs 4 kpkp kbnk");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_TRUE(std::regex_search(check.output, std::regex("kpkp: \\d+ passed, 0 failed"))) << check.output;
    // A table of draws where KPK wins: every won or lost position fails.
    BbWriteSettings draws{BB_FILE_BLOCKS, 1,
                          [](void *, int, uint64_t, uint8_t *out, std::size_t bytes) { std::memset(out, 0, bytes); },
                          nullptr, 1};
    draws.dtz = true;
    std::string error;
    std::string copy = make_temp_dir();
    ASSERT_EQ(std::system(("cp " + directory + "/*.q* " + copy).c_str()), 0);
    ASSERT_TRUE(bb_file_write(copy, ending_named("kpk"), draws, error)) << error;
    CommandRun wrong = generator("--verify " + copy + " --dtm --jobs 4 kpk");
    EXPECT_EQ(wrong.status, 1) << wrong.output;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(wrong.output, match, std::regex("kpk: \\d+ passed, (\\d+) failed"))) << wrong.output;
    EXPECT_GT(std::stoull(match[1]), 100000u);
  }
  open_readers(directory);
  {
    // KBNK: the winner never captures or moves a pawn, and the loser's captures
    // draw, so the distance to zeroing is the distance to mate, within the rule.
    // The files keep one side to move, the other answered by its moves.
    SCOPED_TRACE("kbnk");
    EXPECT_GE(bb_file_only_side(directory + "/kbnk.qdtz", ending_named("kbnk")), 0);
    uint64_t differ = 0, wins = 0;
    int longest = 0;
    for_every_position("kbnk", [&](const BbMen &men, int side, uint64_t index) {
      int mate = dtm_probe(men, side, DTM_PROBE_NO_EP);
      int zeroing = dtz_probe(men, side, DTZ_PROBE_NO_EP);
      int expected = mate == DTM_DRAW ? DTZ_DRAW : mate % 2 == 0 ? dtz_win(mate - 1) : dtz_loss(mate - 1);
      bool mirror = index % 8 != 0 || dtz_probe(mirrored(men), side ^ 1, DTZ_PROBE_NO_EP) == zeroing;
      differ += zeroing == expected && mirror ? 0 : 1;
      wins += dtz_code_wins(zeroing) ? 1 : 0;
      if (dtz_code_wins(zeroing) && dtz_plies(zeroing) > longest) longest = dtz_plies(zeroing);
    });
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(wins, 1000000u);
    EXPECT_EQ(longest, 65);
  }
  {
    // With pawns on both sides (pushes, double steps, promotions with and
    // without capture) every code follows from the moves, whichever colour is
    // stronger: every thirteenth index, since half the moves' codes are answered
    // by their own moves.
    SCOPED_TRACE("kpkp");
    uint64_t differ = 0, decided = 0;
    std::string first;
    for_every_position("kpkp", [&](const BbMen &men, int side, uint64_t index) {
      int stored = dtz_probe(men, side, DTZ_PROBE_NO_EP);
      int expected = code_by_moves(men, side);
      decided += dtz_code_wins(stored) || dtz_code_loses(stored) ? 1 : 0;
      if (stored == expected && dtz_probe(mirrored(men), side ^ 1, DTZ_PROBE_NO_EP) == stored) return;
      if (differ++ == 0)
        first = std::to_string(side) + " " + std::to_string(index) + ": stored " + std::to_string(stored) +
                ", by the moves " + std::to_string(expected);
    }, 13);
    EXPECT_EQ(differ, 0u) << first;
    EXPECT_GT(decided, 1000000u / 13);
  }
  {
    // A pawn of the side to move beside one just come two squares: the capture
    // en passant is a zeroing move the tables do not hold, looked at by the
    // reader. White: Kc7, e5; Black: Ke6 (blocking the pawn) and a pawn just
    // come to d5. exd6 wins at once (KPK, the pawn guarded); without it White
    // has no zeroing move that wins.
    SCOPED_TRACE("en passant");
    BbMen position{4, {BB_KING, BB_KING, BB_PAWN, BB_PAWN}, {BB_WHITE, BB_BLACK, BB_WHITE, BB_BLACK}, {50, 44, 36, 35}};
    BbMen captured{3, {BB_KING, BB_KING, BB_PAWN}, {BB_WHITE, BB_BLACK, BB_WHITE}, {50, 44, 43}};
    ASSERT_TRUE(dtz_code_loses(dtz_probe(captured, BB_BLACK, DTZ_PROBE_NO_EP)));
    EXPECT_EQ(dtz_probe(position, BB_WHITE, 43), dtz_win(1));
    int without = dtz_probe(position, BB_WHITE, DTZ_PROBE_NO_EP);
    EXPECT_NE(without, DTZ_PROBE_NONE);
    EXPECT_NE(without, dtz_win(1));
    EXPECT_EQ(dtz_probe(position, BB_WHITE, 44), without);
    EXPECT_EQ(dtz_probe(mirrored(position), BB_BLACK, 43 ^ 56), dtz_win(1));
  }
  dtm_probe_reset();
  dtz_probe_reset();
}

TEST(DtzTablesRuns, SameBytesForAnyJobsAndAStoppedRunResumes) {
  std::string one = make_temp_dir(), three = make_temp_dir();
  ASSERT_EQ(generator("--out " + one + " --dtm --jobs 1 kpk").status, 0);
  ASSERT_EQ(generator("--out " + three + " --dtm --jobs 3 kpk").status, 0);
  for (const char *file : {"kpk.qdtz", "kqk.qdtz", "krk.qdtz"}) {
    std::string bytes = read_file(one + "/" + file);
    EXPECT_GT(bytes.size(), 100u) << file;
    EXPECT_EQ(bytes, read_file(three + "/" + file)) << file;
  }
  // Stopped after KPK's distance-to-mate table: only its zeroing table is made.
  std::remove((three + "/kpk.qdtz").c_str());
  CommandRun run = generator("--out " + three + " --dtm --jobs 3 kpk");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("1 endings solved"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("kpk: longest win"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("kpk: under the fifty-move rule"), std::string::npos) << run.output;
  EXPECT_EQ(read_file(one + "/kpk.qdtz"), read_file(three + "/kpk.qdtz"));
  // A zeroing table needs its successors' zeroing tables. Those left from the
  // run before keep one side to move: the solve fills in the other from its
  // moves and makes the same bytes.
  std::remove((three + "/kqk.qdtz").c_str());
  std::remove((three + "/kpk.qdtz").c_str());
  for (const char *name : {"krk", "kbk", "knk"})
    EXPECT_GE(bb_file_only_side(three + "/" + name + ".qdtz", ending_named(name)), 0) << name;
  ASSERT_EQ(generator("--out " + three + " --dtm --jobs 3 kpk").status, 0);
  EXPECT_EQ(read_file(one + "/kqk.qdtz"), read_file(three + "/kqk.qdtz"));
  EXPECT_EQ(read_file(one + "/kpk.qdtz"), read_file(three + "/kpk.qdtz"));
}

}  // namespace
