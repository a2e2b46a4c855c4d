// SPDX-License-Identifier: GPL-3.0-or-later
// The quarvel-perft tool as a developer runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "uci/harness.h"

namespace {

// Runs the built quarvel-perft program and checks its exit status and fragments of its output, not
// the whole text. Arguments are appended to the command as plain text, so a FEN, which contains
// spaces, has to bring its own quotes.
CommandRun run_tool(const std::string &arguments) {
  return run_command(std::string(QUARVEL_BUILD_DIR) + "/quarvel-perft " + arguments);
}

}  // namespace

TEST(PerftTool, DivideWritesEveryRootMoveAndTheTotal) {
  CommandRun run = run_tool("--divide 2");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("e2e4: 20\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("g1f3: 20\n"), std::string::npos) << run.output;
  // The total is 20 root moves times 20 replies. The time after it varies, so the match stops
  // there.
  EXPECT_NE(run.output.find("\nnodes 400 time "), std::string::npos) << run.output;
}

TEST(PerftTool, CastlingTextFollowsTheVariant) {
  const std::string fen = "\"4k3/8/8/8/8/8/8/R3K2R w HA - 0 1\"";
  CommandRun standard = run_tool("--divide 1 " + fen);
  EXPECT_NE(standard.output.find("e1g1: 1\n"), std::string::npos) << standard.output;
  EXPECT_NE(standard.output.find("e1c1: 1\n"), std::string::npos) << standard.output;
  CommandRun chess960 = run_tool("--chess960 --divide 1 " + fen);
  EXPECT_NE(chess960.output.find("e1h1: 1\n"), std::string::npos) << chess960.output;
  EXPECT_NE(chess960.output.find("e1a1: 1\n"), std::string::npos) << chess960.output;
}

TEST(PerftTool, SuiteFileReportsFailures) {
  std::string path = std::string(QUARVEL_BUILD_DIR) + "/perft_tool_test.epd";
  {
    // The inner block closes the stream, so the file is complete on disk before the tool reads it.
    std::ofstream file(path);
    file << "# two checks pass, one count is wrong\n\n"
         << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 ;D1 20 ;D2 401 ;D3 8902 ;D4 197281\n";
  }
  // D4 expects 197281 nodes, above the limit of 10000, and is not counted: D1 and D3 pass, D2
  // fails.
  CommandRun run = run_tool("--epd " + path + " --max-nodes 10000");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("depth 2 expected 401 got 400"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("2 passed, 1 failed\n"), std::string::npos) << run.output;
  CommandRun clean = run_tool("--epd " + std::string(QUARVEL_DATA_DIR) + "/perft.epd --max-nodes 2000");
  EXPECT_EQ(clean.status, 0) << clean.output;
  std::remove(path.c_str());
}
