// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "core/options.h"
#include "search/ordering.h"
#include "search/prune.h"
#include "uci/uci.h"

namespace {

// Black's pawn d5 is guarded by c6, so the queen's capture loses material; the
// g-pawn promotes onto an empty square.
const char *const STAGES_FEN = "k7/6P1/2p5/n2p4/1P2Q3/8/8/4K2R w K - 0 1";
// White is in check from the rook on e5, which the d6 pawn guards.
const char *const CHECK_FEN = "7k/8/3p4/1Q2r3/2N5/R7/8/3BK3 w - - 0 1";

class OrderingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { startup_tables(); }
  void SetUp() override {
    option_defaults();
    ordering_reset();
  }

  void set(const char *fen) {
    board_from_fen(board, fen);
    attack_find_checkers(board, checkers);
  }
  Move mv(const char *text) {
    Move m = move_parse(text, board);
    EXPECT_NE(m, NO_MOVE_CODE) << text;
    return m;
  }
  std::string name(Move m) {
    char text[8];
    move_write(m, text, sizeof text);
    return text;
  }
  // Every move the picker hands out, and the ratio it reported with each.
  // settled: the node has told the picker that its quiet moves are settled.
  std::vector<std::string> run(Move hash_move, int ply = 3, std::vector<int> *ratios = nullptr, bool settled = false) {
    MovePicker picker;
    picker_start(picker, board, checkers, 5, ply, hash_move);
    picker.quiets_settled = settled;
    std::vector<std::string> names;
    for (Move m = picker_next(picker); m != NO_MOVE_CODE; m = picker_next(picker)) {
      names.push_back(name(m));
      if (ratios != nullptr) ratios->push_back(picker_history_ratio(picker, m));
    }
    EXPECT_EQ(picker_next(picker), NO_MOVE_CODE) << "a finished picker stays finished";
    return names;
  }
  std::vector<std::string> legal_names() {
    MoveList list;
    gen_legal_all(board, list);
    std::vector<std::string> names;
    for (int i = 0; i < list.count; ++i) names.push_back(name(list.entries[i]));
    return names;
  }
  // Quiet moves in generation order, castling first.
  std::vector<std::string> quiet_names(const std::vector<std::string> &skip) {
    MoveList list;
    list.count = 0;
    gen_castling(board, list);
    gen_silent(board, list);
    std::vector<std::string> names;
    for (int i = 0; i < list.count; ++i) {
      std::string n = name(list.entries[i]);
      if (std::find(skip.begin(), skip.end(), n) == skip.end()) names.push_back(n);
    }
    return names;
  }
  void expect_each_legal_move_once(std::vector<std::string> got) {
    std::vector<std::string> legal = legal_names();
    std::sort(got.begin(), got.end());
    std::sort(legal.begin(), legal.end());
    EXPECT_EQ(got, legal);
  }

  Board board;
  CheckInfo checkers;
};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(OrderingTest, StagesComeInOrder) {
  set(STAGES_FEN);
  // Ply 3 is the default that run() passes to the picker; killers stored under another ply would
  // not be seen.
  killer_moves[3][0] = mv("h1h3");
  killer_moves[3][1] = mv("e4e5");  // also the table move: handed out once
  std::vector<std::string> got = run(mv("e4e5"));
  std::vector<std::string> expected = {"e4e5", "b4a5", "g7g8q", "h1h3"};
  // The full order is table move, good captures with the queen promotion, killers, the remaining
  // quiet moves, then losing captures and under-promotions. Moves already handed out are taken
  // from the quiet list, since the picker must not repeat them.
  expected = join(expected, quiet_names({"e4e5", "h1h3"}));
  expected = join(expected, {"e4d5", "g7g8r", "g7g8b", "g7g8n"});
  EXPECT_EQ(got, expected);
  EXPECT_EQ(quiet_names({}).front(), "e1g1") << "castling leads the quiet moves";
  expect_each_legal_move_once(got);
}

TEST_F(OrderingTest, CapturingTableMoveAndKillerComeOnceEach) {
  set(STAGES_FEN);
  killer_moves[3][0] = mv("e4d5");  // has become a (losing) capture: only with the captures
  killer_moves[3][1] = mv("h1h3");
  // Here the table move is itself a winning capture, so the capture stage has to leave it out when
  // its turn comes.
  std::vector<std::string> got = run(mv("b4a5"));
  std::vector<std::string> expected = {"b4a5", "g7g8q", "h1h3"};
  expected = join(expected, quiet_names({"h1h3"}));
  expected = join(expected, {"e4d5", "g7g8r", "g7g8b", "g7g8n"});
  EXPECT_EQ(got, expected);
}

TEST_F(OrderingTest, UnplayableTableMoveAndKillersAreNeverHandedOut) {
  set(STAGES_FEN);
  const Move stale = move_make(3, 59);                      // d1-d8: no man on d1
  killer_moves[3][0] = move_make(4, 6, MOVE_TYPE_ORDINARY);  // e1-g1 as a plain two-square king step
  killer_moves[3][1] = move_make(28, 31);                    // e4-h4, a quiet queen move
  std::vector<std::string> got = run(stale);
  EXPECT_EQ(got.front(), "b4a5");
  EXPECT_EQ(std::count(got.begin(), got.end(), "e4h4"), 1);
  // Castling is also written e1g1, so if the plain king step were handed out as well, the sorted
  // lists would differ by one extra e1g1.
  expect_each_legal_move_once(got);
  // Pawn killers: a promotion comes with the captures only, a step that no
  // longer fits (diagonal onto an empty square, a double step from the wrong rank) never.
  const Move pawn_killers[][2] = {{mv("g7g8q"), move_make(25, 34)}, {move_make(25, 41), mv("b4b5")}};
  // Squares count from a1 = 0, eight to a rank: 25 is b4, 34 is c5 and 41 is b6. The second pair
  // sets a step that fits, b4b5, beside one that does not, so rejecting the first killer must not
  // lose the second.
  for (const auto &pair : pawn_killers) {
    killer_moves[3][0] = pair[0];
    killer_moves[3][1] = pair[1];
    expect_each_legal_move_once(run(NO_MOVE_CODE));
  }
}

TEST_F(OrderingTest, PiecesPinnedOrNotEveryPositionGivesEachLegalMoveOnce) {
  const char *fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
  };
  for (const char *fen : fens) {
    SCOPED_TRACE(fen);
    set(fen);
    MoveList legal;
    gen_legal_all(board, legal);
    ASSERT_GT(legal.count, 2);
    // Taking killers and table move from the legal list itself makes them any kind of move,
    // captures and promotions included, depending on the position. Whatever they are, the later
    // stages must not repeat them.
    killer_moves[3][0] = legal.entries[legal.count - 1];
    killer_moves[3][1] = legal.entries[1];
    expect_each_legal_move_once(run(legal.entries[legal.count / 2]));
  }
}

TEST_F(OrderingTest, HistoryRatioDescribesTheMoveHandedOut) {
  set(STAGES_FEN);
  const Move tried_often = mv("h1h2");
  const Move never_hit = mv("h1h4");
  // The first three calls are hits and the fourth is not, giving 3 * 16384 / 4 = 12288 on a scale
  // where 16384 stands for a full ratio.
  for (int i = 0; i < 4; ++i) history_stats_note(board, tried_often, i < 3);
  history_stats_note(board, never_hit, false);
  history_stats_note(board, never_hit, false);
  history_stats_note(board, mv("b4a5"), true);  // captures leave the counts alone
  std::vector<int> ratios;
  std::vector<std::string> got = run(mv("e4e5"), 3, &ratios);
  const std::vector<std::string> quiet = quiet_names({"e4e5"});
  for (std::size_t i = 0; i < got.size(); ++i) {
    int expected = 16384;  // every stage but the quiet one, the table move included
    if (got[i] == "h1h2") {
      expected = 12288;  // 3 hits in 4 tries
    } else if (got[i] == "h1h4") {
      expected = 0;
    } else if (std::find(quiet.begin(), quiet.end(), got[i]) != quiet.end()) {
      expected = -1;  // never tried
    }
    EXPECT_EQ(ratios[i], expected) << got[i];
  }
  EXPECT_EQ(history_tries[history_index(mv("b4a5"), board)], 0);
}

TEST_F(OrderingTest, QuietMovesFollowTheHistory) {
  set(STAGES_FEN);
  // A note adds the square of its last argument, so h1h2 gets 9 and b4b5 gets 16 and goes first.
  // With no table move or killers, indices 0 and 1 are b4a5 and g7g8q, and the quiet moves begin
  // at 2. Castling, still at zero, leads the rest by generation order.
  order_history_note(board, mv("h1h2"), 3);
  order_history_note(board, mv("b4b5"), 4);
  std::vector<std::string> got = run(NO_MOVE_CODE);
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got[2], "b4b5");
  EXPECT_EQ(got[3], "h1h2");
  EXPECT_EQ(got[4], "e1g1");
}

TEST_F(OrderingTest, EvasionsAreOrderedInOneList) {
  set(CHECK_FEN);
  ASSERT_EQ(checkers.count, 1);
  killer_moves[3][0] = mv("a3e3");
  killer_moves[3][1] = mv("e1f1");
  order_history_note(board, mv("c4e3"), 10);
  std::vector<int> ratios;
  std::vector<std::string> got = run(mv("d1e2"), 3, &ratios);
  // Table move, winning capture, the two killers in slot order, then quiet moves by history: c4e3
  // has 100, the king moves none. The queen's capture of the guarded rook comes last, even behind
  // quiet moves without history.
  const std::vector<std::string> expected = {"d1e2", "c4e5", "a3e3", "e1f1", "c4e3", "e1d2", "e1f2", "b5e5"};
  EXPECT_EQ(got, expected);
  for (int r : ratios) EXPECT_EQ(r, 16384);
}

TEST_F(OrderingTest, CaptureScores) {
  struct Case {
    const char *fen, *move;
    int rank, order;
  };
  const Case cases[] = {
      {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "e4d5", 29, 4029},              // pawn takes queen
      {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 1, 1 - 28000},         // queen takes a guarded pawn
      {"4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 1, 4001},                // ... an unguarded one
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "e5f6", 5, 4005},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", -1, 3999},                // quiet queen promotion
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", -4, -28004},              // under-promotion
      {"1q2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8n", 29, 29 - 28000},        // ... even taking a queen
      {"1q2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q", 29, 4029},
  };
  for (const Case &c : cases) {
    set(c.fen);
    Move m = mv(c.move);
    // The order value is the rank plus 4000 for good captures and queen promotions, or minus 28000
    // for losing captures and under-promotions. For example, the en passant capture gives 5 + 4000
    // = 4005 and a7a8n gives -4 - 28000 = -28004.
    EXPECT_EQ(capture_rank_score(m, board), c.rank) << c.fen << " " << c.move;
    EXPECT_EQ(capture_order_value(m, board), c.order) << c.fen << " " << c.move;
    EXPECT_EQ(ordering_value(m, board, 0, NO_MOVE_CODE), c.order);
    // The same move passed as the table move gets a fixed value above every capture value listed
    // here, whatever its own rank.
    EXPECT_EQ(ordering_value(m, board, 0, m), 32766);
  }
}

TEST_F(OrderingTest, TableUpdates) {
  set(STAGES_FEN);
  const Move a = mv("h1h2"), b = mv("h1h3"), c = mv("h1h4");
  killer_note(7, a);
  killer_note(7, a);
  EXPECT_EQ(killer_moves[7][0], a);
  EXPECT_EQ(killer_moves[7][1], NO_MOVE_CODE) << "a repeated killer does not fill both slots";
  // A new killer enters slot 0 and pushes the old one to slot 1, so after a, b, c the oldest, a,
  // is gone.
  killer_note(7, b);
  killer_note(7, c);
  EXPECT_EQ(killer_moves[7][0], c);
  EXPECT_EQ(killer_moves[7][1], b);

  const int ia = history_index(a, board), ib = history_index(b, board), ic = history_index(c, board);
  order_history[ia] = 16000;
  order_history[ib] = 1;
  order_history[ic] = 6;
  // Adding 20 * 20 to 16000 sets off the halving of the whole table: 16400 becomes 8200, 6 becomes
  // 3, and 1 stays 1 because of the rounding, while an untouched 0 stays 0.
  order_history_note(board, a, 20);  // 16400: every entry halves, rounding up
  EXPECT_EQ(order_history[ia], 8200);
  EXPECT_EQ(order_history[ib], 1);
  EXPECT_EQ(order_history[ic], 3);
  EXPECT_EQ(order_history[0], 0);

  // One more try reaches 16384 and halves both counts, so the ratio is roughly kept: 16384 tries
  // become 8192, and 9 + 1 hits become 5.
  history_tries[ia] = 16383;
  history_hits[ia] = 9;
  history_stats_note(board, a, true);
  EXPECT_EQ(history_tries[ia], 8192);
  EXPECT_EQ(history_hits[ia], 5);

  // Castling counts under the king's destination square.
  EXPECT_EQ(history_index(mv("e1h1"), board), 10 * 64 + 6);
  ordering_reset();
  EXPECT_EQ(killer_moves[7][0], NO_MOVE_CODE);
  EXPECT_EQ(order_history[ia], 0);
}

TEST_F(OrderingTest, StageTable) {
  // Pins the exact layout, closing zero included, so a stage added, dropped or moved shifts the
  // later entries and shows up here.
  const int expected[17] = {1, 10, 2, 3, 5, 6, 4, 10, 7, 10, 8, 9, 10, 8, 10, 9, 10};
  for (int i = 0; i < 17; ++i) EXPECT_EQ(stage_table[i], expected[i]) << i;
  EXPECT_EQ(stage_table[17], 0);
}

// Settled, the picker may drop only quiet moves that neither give check nor push
// a pawn to the seventh rank; the rest come in the same order as unsettled.
TEST_F(OrderingTest, SettledQuietStageKeepsChecksAndDeepPushesInOrder) {
  const char *fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
      "4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1",      // every knight move uncovers the rook
      "7k/8/8/8/3N4/8/1B6/K7 w - - 0 1",         // ... the bishop
      "7k/8/8/8/8/8/1P6/B5K1 w - - 0 1",         // a pawn push uncovers the bishop
      "4k3/8/8/8/8/8/4K3/4R3 w - - 0 1",         // a king step uncovers the rook
      "5k2/8/8/8/8/8/8/4K2R w K - 0 1",          // castling gives check with the rook
      "7k/8/2P5/8/8/8/8/K7 w - - 0 1",           // a push to the seventh rank
      "k7/8/8/8/8/2p5/8/7K b - - 0 1",           // ... Black's
      "3k4/8/8/8/8/7Q/8/R3KB1R w K - 0 1",       // direct checks by queen and rooks
  };
  bool dropped_any = false;
  for (const char *fen : fens) {
    SCOPED_TRACE(fen);
    set(fen);
    MoveList legal;
    gen_legal_all(board, legal);
    order_history_note(board, legal.entries[legal.count - 1], 5);  // one quiet move out of its place
    const std::vector<std::string> full = run(NO_MOVE_CODE);
    const std::vector<std::string> settled = run(NO_MOVE_CODE, 3, nullptr, true);
    std::vector<std::string> must;
    for (const std::string &n : full) {
      Move m = mv(n.c_str());
      bool deep_push = (board.cell[move_from_cell(m)] & KIND_PAWN_MASK) != 0 &&
                       move_to_square(m) / 8 == (board.side == COLOUR_WHITE ? 6 : 1);
      if (!move_is_quiet(m, board) || deep_push || move_gives_check(m, board)) must.push_back(n);
    }
    // settled lies between must and full, each a subsequence of the next.
    std::size_t i = 0, j = 0;
    for (const std::string &n : settled) {
      while (j < full.size() && full[j] != n) ++j;
      ASSERT_LT(j, full.size()) << n << " out of order or not a move of the full walk";
      if (i < must.size() && must[i] == n) ++i;
      ++j;
    }
    EXPECT_EQ(i, must.size()) << "a check or deep push went missing";
    dropped_any = dropped_any || settled.size() < full.size();
  }
  EXPECT_TRUE(dropped_any);
}

TEST_F(OrderingTest, ThreatPickerHandsOutOnlyLegalChecks) {
  // The knight is pinned: its checks are candidates but illegal.
  set("4r3/8/8/7k/4N3/8/8/R3K3 w - - 0 1");
  MoveList candidates;
  gen_check_candidates(board, candidates);
  std::vector<std::string> all;
  for (int i = 0; i < candidates.count; ++i) all.push_back(name(candidates.entries[i]));
  // Makes sure the generator really offers an illegal check; otherwise the comparison below could
  // pass without the picker filtering anything.
  ASSERT_NE(std::find(all.begin(), all.end(), "e4g3"), all.end());

  MovePicker picker;
  threat_picker_start(picker, board, checkers);
  std::vector<std::string> got;
  for (Move m = threat_picker_next(picker); m != NO_MOVE_CODE; m = threat_picker_next(picker)) got.push_back(name(m));
  std::vector<std::string> expected;
  for (const std::string &n : all) {
    // The knight on e4 stands between its king on e1 and the rook on e8, so both its checks, g3
    // and f6, would expose the king. The other candidates must come out in generation order.
    if (n != "e4g3" && n != "e4f6") expected.push_back(n);
  }
  EXPECT_EQ(got, expected);
  EXPECT_NE(std::find(got.begin(), got.end(), "a1a5"), got.end());
}

}  // namespace
