// SPDX-License-Identifier: GPL-3.0-or-later
// Distance-to-mate tables as quarvel-egbb-gen --dtm makes them, read through the
// engine's reader, against the packaged Gaviota tables and against themselves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "egdb/dtm_probe.h"
#include "egdb/tables/ending.h"
#include "egdb/tables/file.h"
#include "egdb/tables/index.h"
#include "egdb/endgame_positions.h"
#include "egdb/tb_library.h"
#include "uci/harness.h"

namespace {

constexpr std::size_t CACHE_BYTES = 4 << 20;

CommandRun generator(const std::string &arguments) {
  return run_command(std::string(QUARVEL_BUILD_DIR) + "/quarvel-egbb-gen " + arguments + " 2>&1");
}

// Every directory a test makes here goes again once the tests have run.
std::vector<std::string> made_directories;

struct MadeDirectoriesRemoval : ::testing::Environment {
  void TearDown() override {
    for (const std::string &directory : made_directories) std::system(("rm -rf " + directory).c_str());
  }
};
const ::testing::Environment *const made_directories_removal =
    ::testing::AddGlobalTestEnvironment(new MadeDirectoriesRemoval);

std::string make_temp_dir() {
  char name[] = "/tmp/quarvel-dtm-XXXXXX";
  if (mkdtemp(name) == nullptr) return "";
  made_directories.push_back(name);
  return name;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool exists(const std::string &path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

void open_reader(const std::string &directory) {
  dtm_probe_reset();
  dtm_probe_add_directory(directory.c_str());
  ASSERT_TRUE(dtm_probe_set_cache(CACHE_BYTES));
}

BbEnding ending_named(const char *name) {
  BbEnding ending;
  EXPECT_EQ(bb_ending_parse(name, ending), BB_PARSE_OK) << name;
  return ending;
}

// The legal position at a table index, if there is one.
bool position_at(const BbEnding &ending, int side, uint64_t index, BbMen &men) {
  uint8_t squares[BB_MAX_MEN];
  if (!bb_decode(ending, index, squares)) return false;
  bb_ending_men(ending, squares, men);
  return bb_legal(men, side) && bb_index(ending, squares) == index;
}

// The same position with the colours exchanged and the board turned top to bottom.
BbMen mirrored(const BbMen &men) {
  BbMen out = men;
  for (int i = 0; i < men.count; ++i) {
    out.colour[i] = static_cast<uint8_t>(men.colour[i] ^ 1);
    out.square[i] = static_cast<uint8_t>(men.square[i] ^ 56);
  }
  return out;
}

// The Gaviota library's distance as a code (0 draw, plies + 1), -1 without an answer.
int gaviota_code(const BbMen &men, int side) {
  constexpr int TB_KIND[BB_KINDS] = {6, 5, 4, 3, 2, 1};
  int counts[10] = {};
  int squares[2][32] = {};
  int used[2][7] = {};
  for (int i = 0; i < men.count; ++i) {
    int kind = TB_KIND[men.kind[i]], colour = men.colour[i];
    if (kind != 6) ++counts[colour * 5 + kind - 1];
    squares[colour][kind * 4 + used[colour][kind]++] = men.square[i];
  }
  int table = tb_library_find_table(counts);
  if (table <= 0 || !tb_library_registered(table, side)) return -1;
  int value = tb_library_probe(table, side, tb_library_index(table, squares[0], squares[1], TB_LIBRARY_NO_EP, 0));
  if (value == TB_LIBRARY_NO_VALUE) return -1;
  if (value == 0) return 0;
  // A win in p plies (odd) is 32767 - (p + 1) / 2, a loss in p (even) p / 2 - 32766.
  return value > 0 ? 2 * (32767 - value) : 2 * (value + 32766) + 1;
}

// The longest win the generator reported for an ending, in moves; -1 if none.
int longest_win(const std::string &output, const std::string &name) {
  std::smatch match;
  if (!std::regex_search(output, match, std::regex(name + ": longest win \\d+ plies \\(mate in (\\d+)\\)"))) return -1;
  return std::stoi(match[1]);
}

TEST(DtmTables, ThreeMenDistancesAreGaviotas) {
  std::string directory = make_temp_dir();
  CommandRun run = generator("--out " + directory + " --men 3 --dtm --jobs 2");
  ASSERT_EQ(run.status, 0) << run.output;
  open_reader(directory);
  EXPECT_EQ(dtm_probe_max_men(), 3);
  ASSERT_GT(tb_library_initialise(PACKAGED_TABLES), 0);
  ASSERT_TRUE(tb_library_set_cache(CACHE_BYTES));
  for (const char *name : {"kqk", "krk", "kbk", "knk", "kpk"}) {
    BbEnding ending = ending_named(name);
    uint64_t compared = 0, differ = 0;
    std::string first_difference;
    for (int side = 0; side < 2; ++side)
      for (uint64_t i = 0; i < bb_positions(ending); ++i) {
        BbMen men;
        if (!position_at(ending, side, i, men)) continue;
        int ours = dtm_probe(men, side, DTM_PROBE_NO_EP);
        int theirs = gaviota_code(men, side);
        // Either colour of the stronger side reads the same table.
        int turned = dtm_probe(mirrored(men), side ^ 1, DTM_PROBE_NO_EP);
        ++compared;
        if (ours != DTM_PROBE_NONE && ours == theirs && turned == ours) continue;
        if (differ++ == 0)
          first_difference = "side " + std::to_string(side) + " index " + std::to_string(i) + ": ours " +
                             std::to_string(ours) + ", mirrored " + std::to_string(turned) + ", Gaviota " +
                             std::to_string(theirs);
      }
    EXPECT_GT(compared, 40000u) << name;
    EXPECT_EQ(differ, 0u) << name << ": " << first_difference;
  }
  EXPECT_EQ(longest_win(run.output, "kqk"), 10);
  EXPECT_EQ(longest_win(run.output, "krk"), 16);
  EXPECT_EQ(longest_win(run.output, "kpk"), 28);
  dtm_probe_reset();
}

// Both endings turn into 3-man endings by captures and promotions, KQKR either way.
TEST(DtmTables, FourMenHaveThePublishedLongestWinsAndVerify) {
  std::string directory = make_temp_dir();
  CommandRun run = generator("--out " + directory + " --dtm --jobs 4 kqkr kbnk");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(longest_win(run.output, "kqkr"), 35);
  EXPECT_EQ(longest_win(run.output, "kbnk"), 33);
  CommandRun check = generator("--verify " + directory + " --dtm --jobs 4");
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find(" passed, 0 failed"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("kqkr: "), std::string::npos) << check.output;
  // Named endings: only their files are checked, and one without a file is refused.
  CommandRun named = generator("--verify " + directory + " --dtm --jobs 4 kqkr");
  EXPECT_EQ(named.status, 0) << named.output;
  EXPECT_NE(named.output.find("kqkr: "), std::string::npos) << named.output;
  EXPECT_EQ(named.output.find("kbnk: "), std::string::npos) << named.output;
  EXPECT_NE(generator("--verify " + directory + " --dtm krbkr").status, 0);
  open_reader(directory);
  int counts[10] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  EXPECT_GT(dtm_probe_find_table(counts), 0);
  int swapped[10] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  EXPECT_LT(dtm_probe_find_table(swapped), 0);
  dtm_probe_reset();
}

TEST(DtmTables, OneSolveWritesTheBitbaseAndTheSameBytesForAnyJobs) {
  std::string one = make_temp_dir(), four = make_temp_dir(), plain = make_temp_dir();
  CommandRun run = generator("--out " + one + " --dtm --jobs 1 kbbk");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(longest_win(run.output, "kbbk"), 19);
  ASSERT_EQ(generator("--out " + four + " --dtm --jobs 4 kbbk").status, 0);
  ASSERT_EQ(generator("--out " + plain + " --jobs 4 kbbk").status, 0);
  for (const char *file : {"kbbk.qdtm", "kbk.qdtm"}) {
    std::string bytes = read_file(one + "/" + file);
    EXPECT_GT(bytes.size(), 100u) << file;
    EXPECT_EQ(bytes, read_file(four + "/" + file)) << file;
  }
  for (const char *file : {"kbbk.qbb", "kbk.qbb"}) {
    EXPECT_EQ(read_file(one + "/" + file), read_file(plain + "/" + file)) << file;
    EXPECT_EQ(read_file(four + "/" + file), read_file(plain + "/" + file)) << file;
  }
}

TEST(DtmTables, AnInterruptedRunResumes) {
  std::string directory = make_temp_dir();
  ASSERT_EQ(generator("--out " + directory + " --men 3 --dtm --jobs 2").status, 0);
  // A run killed while it wrote KPK's table: its bitbase there, a temporary file left.
  std::remove((directory + "/kpk.qdtm").c_str());
  std::string stale = directory + "/.kpk.qdtm.999999999.tmp";
  write_file(stale, "partial");
  CommandRun run = generator("--out " + directory + " --men 3 --dtm --jobs 2");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("1 endings solved"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("4 read from"), std::string::npos) << run.output;
  EXPECT_TRUE(exists(directory + "/kpk.qdtm"));
  EXPECT_FALSE(exists(stale));
}

// Positions of every block of an ending, read from a sound copy first.
struct Sample {
  BbMen men;
  int side;
  uint64_t index;
  int code;
};

std::vector<Sample> samples_of(const BbEnding &ending) {
  std::vector<Sample> samples;
  for (int side = 0; side < 2; ++side)
    for (uint64_t i = 0; i < bb_positions(ending); i += 97) {
      Sample sample{{}, side, i, 0};
      if (position_at(ending, side, i, sample.men)) {
        sample.code = dtm_probe(sample.men, side, DTM_PROBE_NO_EP);
        samples.push_back(sample);
      }
    }
  return samples;
}

TEST(DtmTables, DamagedFilesAnswerNothingAndTheSoundOnesStayRight) {
  std::string directory = make_temp_dir();
  ASSERT_EQ(generator("--out " + directory + " --men 3 --dtm --jobs 2").status, 0);
  open_reader(directory);
  std::vector<Sample> kqk = samples_of(ending_named("kqk")), kpk = samples_of(ending_named("kpk"));
  const std::string sound_kpk = read_file(directory + "/kpk.qdtm");
  std::string kpk_bytes = sound_kpk;
  // Damage: KRK truncated, KBK zero-filled, KNK a FIFO, KQK sound; KPK with one
  // bit of its first block flipped (blocks begin after 64 + 16 + 8 * 12 + 8 bytes).
  std::string krk = read_file(directory + "/krk.qdtm");
  write_file(directory + "/krk.qdtm", krk.substr(0, krk.size() / 2));
  write_file(directory + "/kbk.qdtm", std::string(read_file(directory + "/kbk.qdtm").size(), '\0'));
  std::remove((directory + "/knk.qdtm").c_str());
  ASSERT_EQ(mkfifo((directory + "/knk.qdtm").c_str(), 0644), 0);
  kpk_bytes[184 + 5] = static_cast<char>(kpk_bytes[184 + 5] ^ 0x10);
  write_file(directory + "/kpk.qdtm", kpk_bytes);
  // A directory named like a table, and one path longer than any the system takes.
  mkdir((directory + "/kqkq.qdtm").c_str(), 0755);
  open_reader(directory);
  EXPECT_EQ(dtm_probe_add_directory(std::string(5000, 'x').c_str()), 0);
  for (const char *name : {"krk", "kbk", "knk", "kqkq"}) {
    int counts[10] = {};
    BbEnding ending = ending_named(name);
    for (int colour = 0; colour < 2; ++colour)
      for (int k = 0; k < 5; ++k) counts[colour * 5 + k] = bb_signature_count(ending.signature, colour, BB_PAWN - k);
    EXPECT_EQ(dtm_probe_find_table(counts), 0) << name;
  }
  for (const Sample &sample : kqk) EXPECT_EQ(dtm_probe(sample.men, sample.side, DTM_PROBE_NO_EP), sample.code);
  // Only the first block of White to move's KPK answers nothing, every time it is
  // asked, and it is not read again once found damaged: not even when the file
  // is mended under the reader and the cache starts empty.
  auto expect_kpk = [&](bool block_damaged) {
    for (const Sample &sample : kpk) {
      bool damaged = block_damaged && sample.side == 0 && sample.index < 16384;
      EXPECT_EQ(dtm_probe(sample.men, sample.side, DTM_PROBE_NO_EP), damaged ? DTM_PROBE_NONE : sample.code)
          << sample.index;
    }
  };
  expect_kpk(true);
  write_file(directory + "/kpk.qdtm", sound_kpk);
  ASSERT_TRUE(dtm_probe_set_cache(CACHE_BYTES));
  expect_kpk(true);
  open_reader(directory);
  expect_kpk(false);
  dtm_probe_reset();
}

BbMen men_of(std::initializer_list<std::array<int, 3>> men) {
  BbMen out{};
  for (const auto &[kind, colour, square] : men) {
    out.kind[out.count] = static_cast<uint8_t>(kind);
    out.colour[out.count] = static_cast<uint8_t>(colour);
    out.square[out.count++] = static_cast<uint8_t>(square);
  }
  return out;
}

void fill_draws(void *, int, uint64_t, uint8_t *out, std::size_t bytes) { std::memset(out, DTM_DRAW, bytes); }

// Codes of two bytes (distances past 253 plies), one value a position: its index.
void fill_indexes(void *, int side, uint64_t first, uint8_t *out, std::size_t bytes) {
  for (std::size_t b = 0; b < bytes; b += 2) {
    uint64_t code = ((first + b) / 2 + side) % 60000;
    out[b] = static_cast<uint8_t>(code);
    out[b + 1] = static_cast<uint8_t>(code >> 8);
  }
}

// Whether the side to move can take something: the reader then answers the
// better of the stored code and the capture's.
bool can_capture(const BbMen &men, int side) {
  BbMove moves[BB_MAX_MOVES];
  int count = bb_moves(men, side, moves);
  for (int m = 0; m < count; ++m)
    if (moves[m].captured >= 0) return true;
  return false;
}

TEST(DtmTables, TwoByteCodesReadBackInEveryBlock) {
  std::string directory = make_temp_dir();
  BbEnding kqk = ending_named("kqk");
  BbWriteSettings wide{BB_FILE_BLOCKS, 2, fill_indexes, nullptr, 2};
  std::string error;
  ASSERT_TRUE(bb_file_write(directory, kqk, wide, error)) << error;
  open_reader(directory);
  int checked = 0;
  for (int side = 0; side < 2; ++side)
    for (uint64_t i = 0; i < bb_positions(kqk); i += 7) {
      BbMen men;
      if (!position_at(kqk, side, i, men) || can_capture(men, side)) continue;
      ++checked;
      ASSERT_EQ(dtm_probe(men, side, DTM_PROBE_NO_EP), static_cast<int>((i + side) % 60000)) << side << " " << i;
    }
  EXPECT_GT(checked, 5000);
  dtm_probe_reset();
}

// The tables hold no en passant rights: the reader looks at the captures. A
// KPKP table of draws only, beside the real KPK table, shows what they add.
TEST(DtmTables, EnPassantCapturesAreLookedAt) {
  std::string directory = make_temp_dir();
  ASSERT_EQ(generator("--out " + directory + " --dtm --jobs 2 kpk").status, 0);
  BbWriteSettings draws{BB_FILE_BLOCKS, 1, fill_draws, nullptr, 1};
  std::string error;
  ASSERT_TRUE(bb_file_write(directory, ending_named("kpkp"), draws, error)) << error;
  open_reader(directory);
  // White: Kc7, e5; Black: Kh1 and a pawn just come to d5. exd6 wins at once.
  BbMen position = men_of({{BB_KING, BB_WHITE, 50}, {BB_KING, BB_BLACK, 7}, {BB_PAWN, BB_WHITE, 36},
                           {BB_PAWN, BB_BLACK, 35}});
  BbMen captured = men_of({{BB_KING, BB_WHITE, 50}, {BB_KING, BB_BLACK, 7}, {BB_PAWN, BB_WHITE, 43}});
  int after = dtm_probe(captured, BB_BLACK, DTM_PROBE_NO_EP);
  ASSERT_TRUE(after != DTM_PROBE_NONE && after % 2 == 1) << after;
  struct Case {
    int ep_square;
    int code;
  };
  for (const Case &c : {Case{DTM_PROBE_NO_EP, DTM_DRAW}, Case{43, after + 1}, Case{44, DTM_DRAW}, Case{42, DTM_DRAW}}) {
    EXPECT_EQ(dtm_probe(position, BB_WHITE, c.ep_square), c.code) << c.ep_square;
    int turned = c.ep_square == DTM_PROBE_NO_EP ? DTM_PROBE_NO_EP : c.ep_square ^ 56;
    EXPECT_EQ(dtm_probe(mirrored(position), BB_BLACK, turned), c.code) << c.ep_square;
  }
  dtm_probe_reset();
}

// A sound file of wrong distances (KQK all drawn) and a damaged one (KRK cut short).
TEST(DtmTables, VerifyFindsWrongDistancesAndNamesDamagedFiles) {
  std::string directory = make_temp_dir();
  ASSERT_EQ(generator("--out " + directory + " --men 3 --dtm --jobs 2").status, 0);
  BbWriteSettings draws{BB_FILE_BLOCKS, 1, fill_draws, nullptr, 1};
  std::string error;
  ASSERT_TRUE(bb_file_write(directory, ending_named("kqk"), draws, error)) << error;
  std::string krk = read_file(directory + "/krk.qdtm");
  write_file(directory + "/krk.qdtm", krk.substr(0, krk.size() - 1));
  CommandRun check = generator("--verify " + directory + " --dtm --jobs 2");
  EXPECT_EQ(check.status, 1) << check.output;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(check.output, match, std::regex("kqk: \\d+ passed, (\\d+) failed"))) << check.output;
  EXPECT_GT(std::stoull(match[1]), 40000u);
  EXPECT_TRUE(std::regex_search(check.output, std::regex("knk: [1-9]\\d+ passed, 0 failed"))) << check.output;
  EXPECT_NE(check.output.find("kpk needs the table of krk"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("krk.qdtm: damaged"), std::string::npos) << check.output;
}

TEST(DtmTables, CacheStaysWithinItsBudget) {
  EXPECT_FALSE(dtm_probe_set_cache(100000));
  EXPECT_TRUE(dtm_probe_set_cache(1 << 20));
  dtm_probe_reset();
}

}  // namespace
