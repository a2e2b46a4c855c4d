// The node searches and their per-move rules, called directly on small positions.
#include <gtest/gtest.h>

#include "board/board.h"
#include "board/move.h"
#include "search/node.h"
#include "search/ordering.h"
#include "search/params.h"
#include "search/prune.h"
#include "search/search.h"
#include "uci/movetext.h"
#include "uci/options.h"
#include "uci/uci.h"

namespace {

class NodeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    startup_tables();
    uci_initialise();
  }
  void SetUp() override {
    option_defaults();
    search_reset_state();
    // No poll: a unit test has no command input to read.
    search_control.nodes_to_check = 1 << 30;
    ordering_reset();
    search_load_params();
  }

  Board &set(const char *fen) {
    board_from_fen(board, fen);
    return board;
  }
  Move mv(const char *text) {
    Move m = move_parse(text, board);
    EXPECT_NE(m, NO_MOVE_CODE) << text;
    return m;
  }

  Board board;
};

TEST_F(NodeTest, MateThreatCountsOnlyThreatsTheMoveCreates) {
  struct ThreatCase {
    const char *fen;
    const char *move;
    bool threat;
  } cases[] = {
      // The d-pawn blocks the rook; on the e-file it threatens Re8 mate.
      {"6k1/5ppp/8/8/3P4/8/3R4/6K1 w - - 0 1", "d2e2", true},
      {"6k1/5ppp/8/8/3P4/8/3R4/6K1 w - - 0 1", "g1f1", false},
      // Rd8 mate is there already: neither move creates the threat.
      {"6k1/5ppp/8/8/8/8/3R4/6K1 w - - 0 1", "d2e2", false},
      {"6k1/5ppp/8/8/8/8/3R4/6K1 w - - 0 1", "g1f1", false},
  };
  for (const ThreatCase &c : cases) {
    set(c.fen);
    EXPECT_EQ(search_mate_threat(board, mv(c.move)), c.threat) << c.fen << " " << c.move;
  }
}

}  // namespace
