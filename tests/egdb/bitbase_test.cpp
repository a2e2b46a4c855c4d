// SPDX-License-Identifier: GPL-3.0-or-later
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "board/board.h"
#include "core/options.h"
#include "egdb/bitbase.h"
#include "egdb/bitbase_agreement.h"
#include "egdb/endgame_positions.h"
#include "egdb/tablebase.h"
#include "eval/eval.h"
#include "uci/uci.h"

namespace {

constexpr int CACHE_BYTES = 16 * 1048576;
constexpr const char *MESSAGE = "EgbbProbe not Loaded!\n";

std::unique_ptr<Board> board_of(const std::string &fen) {
  auto board = std::make_unique<Board>();
  board_from_fen(*board, fen.c_str());
  return board;
}

// Loads with the output captured; returns what was printed.
std::string load_printing(const std::string &path, int &result) {
  testing::internal::CaptureStdout();
  result = egbb_load(path.c_str(), CACHE_BYTES);
  return testing::internal::GetCapturedStdout();
}

class BitbaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { startup_tables(); }
  void SetUp() override {
    int result = 0;
    ASSERT_EQ(load_printing(QUARVEL_BUILD_DIR, result), "");
    ASSERT_EQ(result, 1);
  }
};

TEST_F(BitbaseTest, LoadsFromTheDirectoryWithEitherSeparator) {
  for (const char *separator : {"/", "\\"}) {
    const std::string path = std::string(QUARVEL_BUILD_DIR) + separator;
    int result = 0;
    EXPECT_EQ(load_printing(path, result), "") << path;
    EXPECT_EQ(result, 1) << path;
    EXPECT_TRUE(bitbases_loaded);
  }
}

TEST_F(BitbaseTest, AgreesWithTheTablebases) { expect_lone_man_answers_agree(1500); }

// Four men besides the kings do not fit the library's three slots.
TEST_F(BitbaseTest, LargerMaterialHasNoAnswer) {
  for (const char *fen : {"4k3/8/8/8/8/8/8/QRBNK3 w - - 0 1", "4k3/8/8/8/8/8/8/QR2K3 w - - 0 1",
                          "4k3/8/8/8/8/8/8/4K3 w - - 0 1"}) {
    EXPECT_EQ(egbb_probe(*board_of(fen)), EGBB_NO_ANSWER) << fen;
  }
}

// Arguments outside the library's endings: unknown codes, more or fewer men,
// squares off the board, a bad side, illegal positions.
TEST_F(BitbaseTest, LibraryAnswersOnlyItsEndings) {
  void *library = dlopen((std::string(QUARVEL_BUILD_DIR) + "/egbbso64.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr);
  using Probe = int (*)(int, int, int, int, int, int, int, int, int);
  auto probe = reinterpret_cast<Probe>(dlsym(library, "probe_egbb_5men"));
  ASSERT_NE(probe, nullptr);
  // White king e1 (4), Black king e8 (60).
  EXPECT_EQ(probe(0, 4, 60, 2, 27, 0, 0, 0, 0) > 0, true);  // a queen wins
  EXPECT_EQ(probe(1, 4, 60, 2, 27, 0, 0, 0, 0) < 0, true);
  struct Case {
    int side, wk, bk, p1, s1, p2, s2, p3, s3;
  } cases[] = {
      {0, 4, 60, 1, 27, 0, 0, 0, 0},    // code 1 is no piece
      {0, 4, 60, 7, 27, 0, 0, 0, 0},    // nor 7
      {0, 4, 60, 13, 27, 0, 0, 0, 0},   // nor 13
      {0, 4, 60, -2, 27, 0, 0, 0, 0},
      {0, 4, 60, 2, 27, 3, 28, 0, 0},   // two men
      {0, 4, 60, 2, 27, 3, 28, 9, 29},  // three men
      {0, 4, 60, 0, 0, 0, 0, 0, 0},     // bare kings
      {0, 4, 60, 2, 64, 0, 0, 0, 0},    // off the board
      {0, 64, 60, 2, 27, 0, 0, 0, 0},
      {0, 4, -1, 2, 27, 0, 0, 0, 0},
      {2, 4, 60, 2, 27, 0, 0, 0, 0},    // no such side
      {0, 4, 12, 2, 27, 0, 0, 0, 0},    // kings side by side
      {0, 4, 60, 2, 4, 0, 0, 0, 0},     // two men on one square
      {0, 4, 60, 6, 58, 0, 0, 0, 0},    // a pawn on the eighth rank
      {0, 4, 60, 12, 3, 0, 0, 0, 0},    // a black pawn on the first rank
      {0, 4, 60, 3, 56, 0, 0, 0, 0},    // White to move, Black's king in check
      {1, 4, 60, 9, 0, 0, 0, 0, 0},     // Black to move, White's king in check
  };
  for (const Case &c : cases)
    EXPECT_EQ(probe(c.side, c.wk, c.bk, c.p1, c.s1, c.p2, c.s2, c.p3, c.s3), EGBB_NO_ANSWER)
        << c.side << " " << c.wk << " " << c.bk << " " << c.p1 << "@" << c.s1;
  dlclose(library);
}

// Without a usable library the message comes once per load and nothing is answered.
TEST_F(BitbaseTest, UnusableLibraryPrintsTheMessageOnce) {
  char name[] = "/tmp/quarvel-egbb-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  std::string text_dir = std::string(name) + "/text";
  std::string foreign_dir = std::string(name) + "/foreign";
  ASSERT_EQ(std::system(("mkdir -p " + text_dir + " " + foreign_dir).c_str()), 0);
  std::ofstream(text_dir + "/egbbso64.so") << "not a library\n";
  // A real shared library without the two entry points.
  std::ifstream source("/usr/lib/libgaviotatb.so.1", std::ios::binary);
  std::ofstream(foreign_dir + "/egbbso64.so", std::ios::binary) << source.rdbuf();
  for (const std::string &path : {std::string("/no/such/directory"), text_dir, foreign_dir}) {
    int result = 1;
    EXPECT_EQ(load_printing(path, result), MESSAGE) << path;
    EXPECT_EQ(result, 0) << path;
    EXPECT_FALSE(bitbases_loaded) << path;
    EXPECT_EQ(egbb_probe(*board_of("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1")), EGBB_NO_ANSWER) << path;
  }
  std::system(("rm -rf " + std::string(name)).c_str());
}

}  // namespace
