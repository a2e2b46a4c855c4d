// SPDX-License-Identifier: GPL-3.0-or-later
// Bitbase files as a user makes them with quarvel-egbb-gen, read by the bitbase
// library the engine loads from EGBB Path.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "egdb/bitbase.h"
#include "egdb/bitbase_agreement.h"
#include "uci/harness.h"
#include "uci/uci.h"

namespace {

constexpr int NO_ANSWER = 99999;

CommandRun generator(const std::string &arguments) {
  return run_command(std::string(QUARVEL_BUILD_DIR) + "/quarvel-egbb-gen " + arguments);
}

std::string make_temp_dir() {
  char name[] = "/tmp/quarvel-egbb-files-XXXXXX";
  return mkdtemp(name) != nullptr ? name : "";
}

bool exists(const std::string &path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The library's two entry points, opened from a directory the way the engine does.
struct Library {
  using Load = void (*)(char *, int, int);
  using Probe = int (*)(int, int, int, int, int, int, int, int, int);
  void *handle = nullptr;
  Probe probe = nullptr;

  explicit Library(const std::string &directory, int cache_bytes = 16 << 20) {
    handle = dlopen((directory + "/egbbso64.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return;
    auto load = reinterpret_cast<Load>(dlsym(handle, "load_egbb_5men"));
    probe = reinterpret_cast<Probe>(dlsym(handle, "probe_egbb_5men"));
    std::string path = directory + "/";
    if (load != nullptr) load(path.data(), cache_bytes, 0);
  }
  ~Library() {
    if (handle != nullptr) dlclose(handle);
  }
};

// The kings and up to three men: codes as the engine passes them.
struct Probe {
  int side, white_king, black_king, code[3], square[3];
};

int probe_with(const Library &library, const Probe &p) {
  return library.probe(p.side, p.white_king, p.black_king, p.code[0], p.square[0], p.code[1], p.square[1],
                       p.code[2], p.square[2]);
}

// Squares turned by one of the eight symmetries of the board (bit 0 files, bit 1
// ranks, bit 2 the long diagonal).
int turned(int turn, int square) {
  if (turn & 1) square ^= 7;
  if (turn & 2) square ^= 56;
  if (turn & 4) square = ((square & 7) << 3) | (square >> 3);
  return square;
}

// The same position with the colours exchanged and the board turned top to bottom.
Probe colours_exchanged(const Probe &p) {
  Probe q = p;
  q.side = p.side ^ 1;
  q.white_king = p.black_king ^ 56;
  q.black_king = p.white_king ^ 56;
  for (int i = 0; i < 3; ++i) {
    if (p.code[i] == 0) continue;
    q.code[i] = p.code[i] < 8 ? p.code[i] + 6 : p.code[i] - 6;
    q.square[i] = p.square[i] ^ 56;
  }
  return q;
}

// quarvel-eval with EGBB Path on the directory: the library's answer (NO_ANSWER
// when it has none) and the engine's evaluation.
struct Evaluation {
  int bitbase;
  int eval;
};

Evaluation evaluate(const std::string &directory, const std::string &fen) {
  CommandRun result = run_command(std::string(QUARVEL_BUILD_DIR) + "/quarvel-eval --option \"EGBB Path=" + directory +
                                  "\" \"" + fen + "\"");
  Evaluation evaluation{-1, -1};
  std::smatch match;
  if (std::regex_search(result.output, match, std::regex("\nbitbase: (-?[0-9]+)\n")))
    evaluation.bitbase = std::stoi(match[1]);
  else if (result.output.find("\nbitbase: no answer\n") != std::string::npos)
    evaluation.bitbase = NO_ANSWER;
  if (std::regex_search(result.output, match, std::regex("\neval (-?[0-9]+)\n"))) evaluation.eval = std::stoi(match[1]);
  return evaluation;
}

// Small endings solved once per test process: the five 3-man endings and KBNK.
class GeneratedBitbases : public ::testing::Test {
 protected:
  static std::string directory;
  static std::string generation;

  static void SetUpTestSuite() {
    startup_tables();
    directory = make_temp_dir();
    CommandRun result = generator("--out " + directory + " kqk krk kpk kbnk");
    generation = result.status == 0 ? "" : result.output;
  }
  static void TearDownTestSuite() { std::system(("rm -rf " + directory).c_str()); }
  void SetUp() override { ASSERT_EQ(generation, "") << "the generator failed"; }
};

std::string GeneratedBitbases::directory;
std::string GeneratedBitbases::generation;

// Every position of every file is the best over its moves; the count covers them
// all (both sides to move of five 3-man tables and of KBNK).
TEST_F(GeneratedBitbases, VerifyPassesEveryPosition) {
  for (const char *name : {"kqk", "krk", "kbk", "knk", "kpk", "kbnk"})
    EXPECT_TRUE(exists(directory + "/" + name + ".qbb")) << name;
  EXPECT_TRUE(exists(directory + "/egbbso64.so"));
  CommandRun result = generator("--verify " + directory);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("\n4194624 passed, 0 failed\n"), std::string::npos) << result.output;
}

// A library left in the directory by another generator is replaced by this
// generator's own, which reads the files it writes; its own is kept as it is.
TEST(BitbaseGenerator, CopiesItsOwnLibraryOverAnother) {
  const std::string directory = make_temp_dir();
  std::ofstream(directory + "/egbbso64.so") << "a library of an older generator";
  CommandRun result = generator("--out " + directory + " kqk");
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string own = read_file(std::string(QUARVEL_BUILD_DIR) + "/egbbso64.so");
  EXPECT_EQ(read_file(directory + "/egbbso64.so"), own);
  result = generator("--out " + directory + " kqk");
  EXPECT_EQ(result.output.find("copied"), std::string::npos) << result.output;
  std::system(("rm -rf " + directory).c_str());
}

// Read from the files alone (the library solves nothing itself when the files
// are there), the 3-man answers match the distance-to-mate tables.
TEST_F(GeneratedBitbases, ThreeManAnswersAgreeWithTheTablebases) {
  testing::internal::CaptureStdout();
  int loaded = egbb_load(directory.c_str(), 16 * 1048576);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(loaded, 1);
  expect_lone_man_answers_agree(400);
}

// The engine's evaluation is the library's answer for the endings in the files;
// other endings keep the engine's own evaluation.
TEST_F(GeneratedBitbases, EngineEvaluatesThroughTheFiles) {
  enum Expect { WIN, LOSS, DRAW, NONE };
  struct Case {
    const char *fen;
    Expect expect;
  } cases[] = {
      {"8/8/8/4k3/8/8/8/KBN5 w - - 0 1", WIN},    // KBNK, the bare king in the centre
      {"8/8/8/4k3/8/8/8/KBN5 b - - 0 1", LOSS},   // the same with the bare king to move
      {"7K/8/8/8/8/8/1k6/N6B b - - 0 1", DRAW},   // the bare king takes the knight
      {"8/8/8/8/8/2k5/1NB5/K7 b - - 0 1", DRAW},  // ... or the bishop
      {"8/8/8/2bnk3/8/8/8/K7 w - - 0 1", LOSS},   // Black has the two pieces
      {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", WIN},    // KQK from its file
      {"8/8/8/4k3/8/8/3r4/KQ6 w - - 0 1", NONE},  // KQKR: no file here
      {"8/8/8/4k3/8/8/3r4/KQR5 w - - 0 1", NONE}, // five men, no file
  };
  for (const Case &c : cases) {
    Evaluation e = evaluate(directory, c.fen);
    switch (c.expect) {
      case WIN: EXPECT_GE(e.bitbase, 20000) << c.fen; break;
      case LOSS: EXPECT_LE(e.bitbase, -20000) << c.fen; break;
      case DRAW: EXPECT_EQ(e.bitbase, 0) << c.fen; break;
      case NONE:
        EXPECT_EQ(e.bitbase, NO_ANSWER) << c.fen;
        EXPECT_LT(std::abs(e.eval), 20000) << c.fen;
        continue;
    }
    EXPECT_EQ(e.eval, e.bitbase) << c.fen;
  }
}

// A position, its seven mirror images and the same with the colours exchanged
// all score alike: the files keep one entry for all sixteen.
TEST_F(GeneratedBitbases, MirrorImagesScoreAlike) {
  Library library(directory);
  ASSERT_NE(library.probe, nullptr);
  std::mt19937 random(77);
  int answered = 0;
  for (int n = 0; n < 400; ++n) {
    Probe p{static_cast<int>(random() & 1), static_cast<int>(random() & 63), static_cast<int>(random() & 63),
            {4, 5, 0}, {static_cast<int>(random() & 63), static_cast<int>(random() & 63), 0}};
    int score = probe_with(library, p);
    if (score == NO_ANSWER) continue;  // an illegal draw of squares
    ++answered;
    for (int turn = 0; turn < 8; ++turn) {
      Probe q = p;
      q.white_king = turned(turn, p.white_king);
      q.black_king = turned(turn, p.black_king);
      for (int i = 0; i < 2; ++i) q.square[i] = turned(turn, p.square[i]);
      EXPECT_EQ(probe_with(library, q), score) << "turn " << turn;
      EXPECT_EQ(probe_with(library, colours_exchanged(q)), score) << "turn " << turn << ", colours exchanged";
    }
  }
  EXPECT_GT(answered, 200);
}

// With bishop and knight the progress term drives the bare king to a corner of
// the bishop's colour, even past the kings' distance.
TEST_F(GeneratedBitbases, BishopAndKnightAimForTheBishopsCorner) {
  Library library(directory);
  ASSERT_NE(library.probe, nullptr);
  // White: king d4, light-squared bishop f5, knight e3; Black's king near a8
  // (light) on b7 or near a1 (dark) on b2.
  int light_corner = library.probe(0, 27, 49, 4, 37, 5, 20, 0, 0);
  int dark_corner = library.probe(0, 27, 9, 4, 37, 5, 20, 0, 0);
  EXPECT_GE(dark_corner, 20000);
  EXPECT_GT(light_corner, dark_corner);
  // The same with a dark-squared bishop on f4.
  EXPECT_GT(library.probe(0, 27, 9, 4, 29, 5, 20, 0, 0), library.probe(0, 27, 49, 4, 29, 5, 20, 0, 0));
}

// A GUI's session: EGBB Path on the folder, and the search scores the won KBNK
// from the library at once, quietly.
TEST_F(GeneratedBitbases, SearchUsesTheFiles) {
  UciSession engine;
  engine.send("setoption name EGBB Path value " + directory + "/");
  engine.send("position fen 8/8/8/4k3/8/8/8/KBN5 w - - 0 1");
  engine.send("go depth 3");
  ASSERT_TRUE(engine.wait_for("^bestmove ").has_value());
  auto scores = engine.matching(" score cp ");
  ASSERT_FALSE(scores.empty());
  std::smatch match;
  ASSERT_TRUE(std::regex_search(scores.back(), match, std::regex(" score cp ([0-9]+) "))) << scores.back();
  EXPECT_GE(std::stoi(match[1]), 20000) << scores.back();
  EXPECT_TRUE(engine.matching("EgbbProbe").empty());
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

// Taking the loser's last piece always raises the winner's score, however far
// the progress term had come: every KRKN win stays below every KRK win.
TEST(BitbaseScores, CapturingThePieceScoresHigherThanAnyProgress) {
  std::string directory = make_temp_dir();
  ASSERT_EQ(generator("--out " + directory + " krkn").status, 0);
  {
    Library library(directory);
    ASSERT_NE(library.probe, nullptr);
    std::mt19937 random(11);
    int highest_krkn = 0, lowest_krk = NO_ANSWER, krkn_wins = 0;
    for (int n = 0; n < 20000; ++n) {
      int white_king = static_cast<int>(random() & 63), black_king = static_cast<int>(random() & 63);
      int rook = static_cast<int>(random() & 63), knight = static_cast<int>(random() & 63);
      // White to move: White's rook (3) against Black's knight (11), then the rook alone.
      int krkn = library.probe(0, white_king, black_king, 3, rook, 11, knight, 0, 0);
      int krk = library.probe(0, white_king, black_king, 3, rook, 0, 0, 0, 0);
      if (krkn != NO_ANSWER && krkn >= 20000) {
        ++krkn_wins;
        highest_krkn = std::max(highest_krkn, krkn);
      }
      if (krk != NO_ANSWER && krk >= 20000) lowest_krk = std::min(lowest_krk, krk);
    }
    EXPECT_GT(krkn_wins, 1000);
    EXPECT_LT(highest_krkn, lowest_krk);
    // The progress term goes past one pawn unit against a piece.
    EXPECT_GT(highest_krkn, 20000 + 250 + 250);
  }
  std::system(("rm -rf " + directory).c_str());
}

// Random bytes, a file cut short, another ending's file under this name and one
// changed byte in an uncompressed file: none is used, nothing crashes, and
// --verify names them.
TEST(DamagedBitbases, AreNeverUsed) {
  std::string directory = make_temp_dir();
  ASSERT_EQ(generator("--out " + directory + " --plain knnk kqk").status, 0);
  const std::string knnk = read_file(directory + "/knnk.qbb");
  ASSERT_GT(knnk.size(), 1000u);
  // kbbk's file has the same size as knnk's.
  write_file(directory + "/kbbk.qbb", knnk);
  std::string noise(knnk.size(), '\0');
  std::mt19937 random(5);
  for (char &c : noise) c = static_cast<char>(random());
  write_file(directory + "/krrk.qbb", noise);
  write_file(directory + "/knnk.qbb", knnk.substr(0, knnk.size() / 2));
  std::string kqk = read_file(directory + "/kqk.qbb");
  kqk[kqk.size() / 2] = static_cast<char>(kqk[kqk.size() / 2] ^ 1);
  write_file(directory + "/kqk.qbb", kqk);
  {
    Library library(directory);
    ASSERT_NE(library.probe, nullptr);
    // White king a1, Black king h8, White's men on c3 and d3.
    for (int code : {5, 4, 3}) EXPECT_EQ(library.probe(0, 0, 63, code, 18, code, 19, 0, 0), NO_ANSWER) << code;
    EXPECT_EQ(library.probe(0, 0, 63, 5, 18, 0, 0, 0, 0), 0);  // KNK from its sound file
    // KQK falls back to the library's own solve.
    EXPECT_GE(library.probe(0, 0, 63, 2, 18, 0, 0, 0, 0), 20000);
  }
  CommandRun check = generator("--verify " + directory);
  EXPECT_EQ(check.status, 1) << check.output;
  for (const char *name : {"kbbk", "krrk", "knnk", "kqk"})
    EXPECT_NE(check.output.find(std::string(name) + ".qbb: damaged"), std::string::npos) << name << check.output;
  EXPECT_NE(check.output.find("knk: 59136 passed, 0 failed"), std::string::npos) << check.output;
  std::system(("rm -rf " + directory).c_str());
}

// The library's answers to every KPK position, and to every KQKR position with
// White's king on b1, b2 or d4 (entries of either side of the long diagonal, and
// the table's last ones).
std::vector<int> answers_of(const Library &library) {
  std::vector<int> answers;
  for (int side = 0; side < 2; ++side)
    for (int white_king = 0; white_king < 64; ++white_king)
      for (int black_king = 0; black_king < 64; ++black_king)
        for (int pawn = 0; pawn < 64; ++pawn) answers.push_back(library.probe(side, white_king, black_king, 6, pawn, 0, 0, 0, 0));
  for (int side = 0; side < 2; ++side)
    for (int white_king : {1, 9, 27})
      for (int black_king = 0; black_king < 64; ++black_king)
        for (int queen = 0; queen < 64; ++queen)
          for (int rook = 0; rook < 64; ++rook)
            answers.push_back(library.probe(side, white_king, black_king, 2, queen, 9, rook, 0, 0));
  return answers;
}

// Compressed files (made on four threads) and uncompressed ones (on one) give
// the library the same answers (KPK, KQKR), also through a cache much smaller
// than the tables; damaging one block of
// the compressed file takes away the answers of that block's positions and of
// no others, and --verify finds it.
TEST(CompressedBitbases, AnswerLikeUncompressedOnesAndDamagedBlocksAreNeverUsed) {
  std::string compressed = make_temp_dir(), plain = make_temp_dir();
  ASSERT_EQ(generator("--out " + compressed + " --jobs 4 kqkr kpk").status, 0);
  ASSERT_EQ(generator("--out " + plain + " --jobs 1 --plain kqkr kpk").status, 0);
  std::string file = read_file(compressed + "/kqkr.qbb");
  EXPECT_LT(file.size() * 5, read_file(plain + "/kqkr.qbb").size());
  std::vector<int> expected, got;
  {
    Library library(plain);
    ASSERT_NE(library.probe, nullptr);
    expected = answers_of(library);
  }
  {
    Library library(compressed);
    ASSERT_NE(library.probe, nullptr);
    got = answers_of(library);
  }
  ASSERT_EQ(got.size(), expected.size());
  int answered = 0, differ = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    differ += got[i] != expected[i];
    answered += got[i] != NO_ANSWER;
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(answered, 500000);
  {
    // A cache of sixteen blocks, far less than the tables: blocks come and go.
    Library library(compressed, 16 * 16384);
    ASSERT_NE(library.probe, nullptr);
    EXPECT_TRUE(answers_of(library) == expected);
  }
  EXPECT_EQ(generator("--verify " + compressed).status, 0);
  // One byte near the end: inside the last compressed block of Black to move.
  file[file.size() - 20] = static_cast<char>(file[file.size() - 20] ^ 0x10);
  write_file(compressed + "/kqkr.qbb", file);
  {
    Library library(compressed);
    ASSERT_NE(library.probe, nullptr);
    got = answers_of(library);
  }
  int lost = 0;
  differ = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    lost += got[i] == NO_ANSWER && expected[i] != NO_ANSWER;
    differ += got[i] != NO_ANSWER && got[i] != expected[i];
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(lost, 0);
  EXPECT_LT(lost, answered / 10);
  CommandRun check = generator("--verify " + compressed);
  EXPECT_EQ(check.status, 1) << check.output;
  EXPECT_NE(check.output.find("kqkr.qbb: damaged"), std::string::npos) << check.output;
  std::system(("rm -rf " + compressed + " " + plain).c_str());
}

// One thread or four, the files are the same to the byte.
TEST(BitbaseGenerator, ThreadsWriteTheSameFiles) {
  std::string one = make_temp_dir(), four = make_temp_dir();
  ASSERT_EQ(generator("--out " + one + " --jobs 1 krkn kpk").status, 0);
  ASSERT_EQ(generator("--out " + four + " --jobs 4 krkn kpk").status, 0);
  for (const char *name : {"krkn", "krk", "knk", "kpk", "kqk"}) {
    std::string a = read_file(one + "/" + name + ".qbb");
    EXPECT_GT(a.size(), 100u) << name;
    EXPECT_TRUE(a == read_file(four + "/" + name + ".qbb")) << name;
  }
  std::system(("rm -rf " + one + " " + four).c_str());
}

// A run stopped at any moment, by a signal it catches or outright, leaves only
// whole, sound files (and no temporary one once run again), and the next run
// goes on from there to the same files.
TEST(BitbaseGenerator, KilledRunsLeaveNoPartialFileAndResume) {
  std::string reference = make_temp_dir();
  ASSERT_EQ(generator("--out " + reference + " krkn kbnk").status, 0);
  for (const char *signal : {"TERM", "KILL"}) {
    std::string directory = make_temp_dir();
    run_command("timeout -s " + std::string(signal) + " 1.5 " + QUARVEL_BUILD_DIR + "/quarvel-egbb-gen --jobs 2 --out " +
                directory + " krkn kbnk");
    if (std::string(signal) == "TERM") {
      CommandRun listing = run_command("ls -A " + directory);
      EXPECT_EQ(listing.output.find(".tmp"), std::string::npos) << listing.output;
    }
    CommandRun partial = run_command("ls " + directory + "/*.qbb");
    if (partial.status == 0) {
      CommandRun check = generator("--verify " + directory);
      EXPECT_EQ(check.status, 0) << signal << ": " << check.output;
    }
    CommandRun resumed = generator("--out " + directory + " krkn kbnk");
    EXPECT_EQ(resumed.status, 0) << resumed.output;
    EXPECT_EQ(run_command("ls -A " + directory).output.find(".tmp"), std::string::npos) << signal;
    for (const char *name : {"krkn", "kbnk", "krk", "knk", "kbk"})
      EXPECT_TRUE(read_file(directory + "/" + name + ".qbb") == read_file(reference + "/" + name + ".qbb"))
          << signal << " " << name;
    std::system(("rm -rf " + directory).c_str());
  }
  std::system(("rm -rf " + reference).c_str());
}

// What a run killed outright left is removed by the next run, even while the
// dead run is still an unreaped zombie; what a running generator is writing
// stays. The test process stands in for the running one.
TEST(BitbaseGenerator, RemovesOnlyTheTemporaryFilesOfDeadRuns) {
  std::string directory = make_temp_dir();
  pid_t zombie = fork();
  if (zombie == 0) _exit(0);
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  // Until the zombie has exited, however long a busy machine takes to run it; it stays unreaped.
  siginfo_t exited;
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(zombie), &exited, WEXITED | WNOWAIT), 0);
  auto temporary = [&](const char *ending, long pid) {
    return directory + "/." + ending + ".qbb." + std::to_string(pid) + ".tmp";
  };
  write_file(temporary("krk", zombie), "part of a file");
  write_file(temporary("kqk", gone), "part of a file");
  write_file(temporary("kbk", getpid()), "part of a file");
  ASSERT_EQ(generator("--out " + directory + " knk").status, 0);
  EXPECT_FALSE(exists(temporary("krk", zombie)));
  EXPECT_FALSE(exists(temporary("kqk", gone)));
  EXPECT_TRUE(exists(temporary("kbk", getpid())));
  waitpid(zombie, nullptr, 0);
  std::system(("rm -rf " + directory).c_str());
}

// Bad requests: a message, status 1, and no file written.
TEST(BitbaseGenerator, RefusesBadRequests) {
  std::string base = make_temp_dir();
  std::string fresh = base + "/out";
  write_file(base + "/plain", "a file\n");
  struct Case {
    std::string arguments, message;
  } cases[] = {
      {"--out " + fresh + " kxk", "unknown ending kxk"},
      {"--out " + fresh + " krk kqrbnk", "kqrbnk has more than five men"},
      {"--out " + fresh + " --men 6", "more than five men"},
      {"--out " + fresh, "name endings or give --men N"},
      {"--out " + fresh + " --speed kqk", "unknown option --speed"},
      {"--out " + base + "/plain kqk", "is not a directory"},
      {"--out " + base + "/plain/under kqk", "cannot create the directory"},
      {"--verify " + base + "/none", "cannot read the directory"},
      {"--out " + fresh + " --jobs 0 kqk", "--jobs takes a number"},
  };
  for (const Case &c : cases) {
    CommandRun result = generator(c.arguments);
    EXPECT_EQ(result.status, 1) << c.arguments;
    EXPECT_EQ(result.output.rfind("quarvel-egbb-gen: ", 0), 0u) << c.arguments << ": " << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << c.arguments << ": " << result.output;
    EXPECT_FALSE(exists(fresh)) << c.arguments;
  }
  EXPECT_EQ(read_file(base + "/plain"), "a file\n");
  std::system(("rm -rf " + base).c_str());
}

// The tools print their usage on standard output when asked, and succeed.
TEST(BitbaseTools, PrintTheirUsageWhenAsked) {
  for (const char *tool : {"quarvel-egbb-gen", "quarvel-egdb-bench", "quarvel-dtz-defence"}) {
    CommandRun result = run_command(std::string(QUARVEL_BUILD_DIR) + "/" + tool + " --help 2>/dev/null");
    EXPECT_EQ(result.status, 0) << tool;
    EXPECT_EQ(result.output.rfind("usage: " + std::string(tool), 0), 0u) << tool << ": " << result.output;
  }
}

}  // namespace
