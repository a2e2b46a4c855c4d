// SPDX-License-Identifier: GPL-3.0-or-later
// The developer tools answer --help with their usage on standard output.
#include <gtest/gtest.h>

#include <string>

#include "uci/harness.h"

namespace {

TEST(ToolHelp, EachToolPrintsItsUsageAndSucceeds) {
  for (const char *tool : {"quarvel-eval", "quarvel-perft", "quarvel-bench"}) {
    // Standard error is dropped: the usage must come on standard output.
    CommandRun run = run_command(std::string(QUARVEL_BUILD_DIR) + "/" + tool + " --help 2>/dev/null");
    EXPECT_EQ(run.status, 0) << tool;
    EXPECT_EQ(run.output.rfind(std::string("usage: ") + tool, 0), 0u) << tool << ": " << run.output;
  }
}

}  // namespace
