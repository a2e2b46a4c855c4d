// SPDX-License-Identifier: GPL-3.0-or-later
// The node searches and their per-move rules, called directly on small positions.
#include <gtest/gtest.h>

#include "board/board.h"
#include "board/move.h"
#include "board/movetext.h"
#include "core/options.h"
#include "eval/eval.h"
#include "search/node.h"
#include "search/ordering.h"
#include "search/params.h"
#include "search/prune.h"
#include "search/search.h"
#include "search/tt.h"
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
    tt_wipe();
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

TEST_F(NodeTest, MateDistanceBoundsNarrowTheWindowByPly) {
  set("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  int alpha = -30000, beta = 30000, value = 0;
  EXPECT_FALSE(search_mate_bounds(board, alpha, beta, 10, value));
  EXPECT_EQ(alpha, -29988);
  EXPECT_EQ(beta, 29989);
  // A window wholly above the best mate still possible is decided at once.
  alpha = 29990, beta = 29995;
  ASSERT_TRUE(search_mate_bounds(board, alpha, beta, 10, value));
  EXPECT_EQ(value, 29989);
  // Mated right here: the lower bound is the mate itself.
  set("R3k3/8/4K3/8/8/8/8/8 b - - 0 1");
  alpha = -29995, beta = -29985;
  EXPECT_FALSE(search_mate_bounds(board, alpha, beta, 6, value));
  EXPECT_EQ(alpha, -29994);
}

TEST_F(NodeTest, NodesWithoutMovesScoreMateOrTheDrawScore) {
  Move pv[PV_SIZE];
  // Checkmated, and stalemated, at ply 3.
  set("R3k3/8/4K3/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(search_node(board, -30000, 30000, 2, 3, pv, NODE_PV), 3 - 30000);
  EXPECT_EQ(search_quiesce(board, -30000, 30000, 0, 3, pv, NODE_ALL, false), 3 - 30000);
  set("k7/2Q5/1K6/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(search_node(board, -30000, 30000, 2, 3, pv, NODE_CUT), eval_draw_score(board));
}

TEST_F(NodeTest, ProvenMateInTheTableCutsAnyDepthButNeverAPvNode) {
  Move pv[PV_SIZE];
  set("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  const int ply = 4;
  // A mate in 9 plies from the stored node, found by a search of depth 2.
  tt_put(board.key_full, NO_MOVE_CODE, 2, 29991, 30000);
  int64_t before = search_stats.nodes;
  EXPECT_EQ(search_node(board, 100, 200, 6, ply, pv, NODE_CUT), score_from_tt(29991, ply));
  EXPECT_EQ(search_stats.nodes - before, 1);
  before = search_stats.nodes;
  search_node(board, 100, 200, 2, ply, pv, NODE_PV);
  EXPECT_GT(search_stats.nodes - before, 1);
}

TEST_F(NodeTest, QuiescenceStandsPatBeforeGeneratingMoves) {
  Move pv[PV_SIZE];
  // White is a queen up with captures to try; beta far below the evaluation.
  set("4k3/8/3p1p2/4N3/8/8/8/3QK3 w - - 0 1");
  int stand_pat = eval_position(board, -100, -99, NODE_ALL);
  int64_t before = search_stats.nodes;
  EXPECT_EQ(search_quiesce(board, -100, -99, 0, 2, pv, NODE_ALL, false), stand_pat);
  EXPECT_EQ(search_stats.nodes - before, 1);
  EXPECT_EQ(pv[0], NO_MOVE_CODE);
}

// White has only quiet moves, none of them a check; with alpha far above the
// evaluation and beta too high for a null move, futility prunes every move and
// the node answers the best futility value it met.
TEST_F(NodeTest, FutilityValuesFollowProfileDepthAndNodeType) {
  const char *const QUIET_ONLY = "k7/pp6/8/8/8/8/8/1NB1KBN1 w - - 0 1";
  struct FutilityCase {
    const char *profile;
    int type;
    int depth;
    int margin;
  } cases[] = {
      // The wide scheme: 50 less at all nodes, and 10 less per move when five pieces stand.
      {"Crazy", NODE_ALL, 4, 350 - 50 - 10},
      {"Crazy", NODE_CUT, 4, 350},
      {"Crazy", NODE_CUT, 5, 400},
      {"Crazy", NODE_ALL, 17, 1200 - 50 - 10},
      {"Crazy", NODE_ALL, 18, 1050 - 50 - 10},
      // The depth-1/2 scheme.
      {"Normal", NODE_CUT, 1, 100},
      {"Normal", NODE_ALL, 2, 300},
  };
  const int alpha = 5000, beta = 29800;
  Move pv[PV_SIZE];
  for (const FutilityCase &c : cases) {
    option_store("Pruning", c.profile);
    search_load_params();
    tt_wipe();
    set(QUIET_ONLY);
    int expected = eval_position(board, alpha, beta, c.type) + c.margin;
    int64_t before = search_stats.nodes;
    EXPECT_EQ(search_node(board, alpha, beta, c.depth, 2, pv, c.type), expected) << c.profile << " " << c.depth;
    EXPECT_EQ(search_stats.nodes - before, 1) << c.profile << " " << c.depth;
  }
  // Above depth 5 a cut node's moves are searched.
  option_store("Pruning", "Crazy");
  search_load_params();
  set(QUIET_ONLY);
  int64_t before = search_stats.nodes;
  search_node(board, alpha, beta, 6, 2, pv, NODE_CUT);
  EXPECT_GT(search_stats.nodes - before, 1);
}

TEST_F(NodeTest, QuietBestMoveTeachesKillersAndHistoryHitsOnlyOnACutoff) {
  // White's minor pieces have only quiet moves and no check; Black has a bare king.
  const char *const QUIET_ONLY = "k7/8/8/8/8/4B3/8/1NB1K1N1 w - - 0 1";
  const int ply = 2;
  Move pv[PV_SIZE];
  // Raising alpha at a principal-variation node: killer and depth x depth, no counts.
  set(QUIET_ONLY);
  search_node(board, -30000, 30000, 2, ply, pv, NODE_PV);
  Move best = pv[0];
  ASSERT_NE(best, NO_MOVE_CODE);
  EXPECT_EQ(killer_moves[ply][0], best);
  EXPECT_EQ(order_history[history_index(best, board)], 4);
  EXPECT_EQ(history_tries[history_index(best, board)], 0);

  // A cutoff (kings and pawns only: no null move): the move that cut also scores a hit.
  ordering_reset();
  set("7k/8/8/8/8/8/PP5P/4K3 w - - 0 1");
  int eval = eval_position(board, -30000, 30000, NODE_CUT);
  search_node(board, eval - 400, eval - 399, 2, ply, pv, NODE_CUT);
  Move cut = killer_moves[ply][0];
  ASSERT_NE(cut, NO_MOVE_CODE);
  EXPECT_EQ(order_history[history_index(cut, board)], 4);
  EXPECT_EQ(history_hits[history_index(cut, board)], 1);
  EXPECT_EQ(history_tries[history_index(cut, board)], 1);
}

}  // namespace
