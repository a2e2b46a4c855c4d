// SPDX-License-Identifier: GPL-3.0-or-later
// tools/tree-diff.py against the engine: a few cheap searches whose trees are stored
// in tools/data/tree-positions-quick.epd (openings, MultiPV 3, Chess960, promotions,
// en passant). A change of any of them is a change of the search.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "uci/harness.h"

namespace {

const std::string TOOL = std::string("python3 ") + QUARVEL_SOURCE_DIR + "/tools/tree-diff.py";
const std::string QUICK_LIST = std::string(QUARVEL_SOURCE_DIR) + "/tools/data/tree-positions-quick.epd";

}  // namespace

TEST(TreeDiff, TheEngineSearchesTheStoredTrees) {
  CommandRun run = run_command(TOOL + " --check " + QUARVEL_BINARY + " --list " + QUICK_LIST + " -j 2 2>&1");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("positions, 0 differ;"), std::string::npos) << run.output;
}

// One stored node count off by one: the tool names that position and fails.
TEST(TreeDiff, ReportsAPositionWhoseCountDiffers) {
  std::ifstream in(QUICK_LIST);
  std::string line, first;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') {
      first = line;
      break;
    }
  }
  std::size_t at = first.find("; nodes ");
  ASSERT_NE(at, std::string::npos) << first;
  std::size_t start = at + 8;
  std::size_t end = first.find(' ', start);
  long long nodes = std::stoll(first.substr(start, end - start));
  std::string changed = first.substr(0, start) + std::to_string(nodes + 1) + first.substr(end);
  std::string path = std::string(QUARVEL_BUILD_DIR) + "/tree_diff_test.epd";
  {
    std::ofstream out(path);
    out << changed << "\n";
  }
  CommandRun run = run_command(TOOL + " --check " + QUARVEL_BINARY + " --list " + path + " 2>&1");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("DIFFERS line 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("nodes " + std::to_string(nodes + 1) + " -> " + std::to_string(nodes)), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("1 positions, 1 differ;"), std::string::npos) << run.output;
  std::remove(path.c_str());
}
