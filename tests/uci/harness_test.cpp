// SPDX-License-Identifier: GPL-3.0-or-later
// The harness's reading of a search: two runs of the same search compare equal
// however long each took, and runs that searched differently do not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uci/harness.h"

namespace {

// One node-limited search as a fast machine prints it.
const std::vector<std::string> QUICK_RUN = {
    "readyok",
    "info depth 1",
    "info multipv 1 depth 1 score cp 20 time 3 nodes 40 pv e2e4",
    "info depth 1 time 3 nodes 40 nps 13333 tbhits 0",
    "info depth 2",
    "info multipv 1 depth 2 score cp 5 time 9 nodes 3001 pv e2e4 e7e5",
    "info time 9 nodes 3001 nps 333444 tbhits 0 cpuload 1000",
    "info hashfull 1",
    "bestmove e2e4 ponder e7e5",
};

// The same search on a slow, busy machine: the progress line of its first
// second, a currmove line, and other times, rates and loads.
const std::vector<std::string> SLOW_RUN = {
    "readyok",
    "info depth 1",
    "info multipv 1 depth 1 score cp 20 time 700 nodes 40 pv e2e4",
    "info depth 1 time 700 nodes 40 nps 57 tbhits 0",
    "info depth 2",
    "info time 1000 nodes 2000 nps 2000 tbhits 0 cpuload 310",
    "info hashfull 0",
    "info currmove e2e4 currmovenumber 1",
    "info multipv 1 depth 2 score cp 5 time 1500 nodes 3001 pv e2e4 e7e5",
    "info time 1500 nodes 3001 nps 2000 tbhits 0 cpuload 297",
    "info hashfull 1",
    "bestmove e2e4 ponder e7e5",
};

std::vector<std::string> changed(std::vector<std::string> lines, std::size_t at, const std::string &line) {
  lines[at] = line;
  return lines;
}

TEST(SearchDecisions, TimeDependentLinesAndFieldsAreLeftOut) {
  const std::vector<std::string> decided = search_decisions(QUICK_RUN);
  EXPECT_EQ(decided, search_decisions(SLOW_RUN));
  EXPECT_EQ(decided, (std::vector<std::string>{"info depth 1", "info multipv 1 depth 1 score cp 20 nodes 40 pv e2e4",
                                               "info depth 1 nodes 40 tbhits 0", "info depth 2",
                                               "info multipv 1 depth 2 score cp 5 nodes 3001 pv e2e4 e7e5",
                                               "info nodes 3001 tbhits 0", "bestmove e2e4 ponder e7e5"}));
  // Lines before the mark are another search's.
  EXPECT_EQ(search_decisions(SLOW_RUN, 4).front(), "info depth 2");
}

TEST(SearchDecisions, AnotherSearchReadsOtherwise) {
  const std::vector<std::string> decided = search_decisions(QUICK_RUN);
  const std::vector<std::vector<std::string>> others = {
      changed(QUICK_RUN, 2, "info multipv 1 depth 1 score cp 21 time 3 nodes 40 pv e2e4"),
      changed(QUICK_RUN, 3, "info depth 1 time 3 nodes 41 nps 13333 tbhits 0"),
      changed(QUICK_RUN, 6, "info time 9 nodes 3002 nps 333444 tbhits 0 cpuload 1000"),
      changed(QUICK_RUN, 6, "info time 9 nodes 3001 nps 333444 tbhits 2 cpuload 1000"),
      changed(QUICK_RUN, 8, "bestmove d2d4"),
  };
  for (const auto &other : others) EXPECT_NE(search_decisions(other), decided);
}

}  // namespace
