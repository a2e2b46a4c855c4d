// SPDX-License-Identifier: GPL-3.0-or-later
// The perft suite and, on the trees it describes, exact play and take-back.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "board/psq.h"
#include "board_fixture.h"

namespace {

struct PerftCase {
  std::string fen;
  std::vector<std::pair<int, unsigned long long>> counts;
};

std::vector<PerftCase> perft_cases() {
  std::vector<PerftCase> cases;
  std::ifstream file(QUARVEL_DATA_DIR "/perft.epd");
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t semi = line.find(';');
    if (semi == std::string::npos) continue;
    PerftCase c;
    c.fen = line.substr(0, semi);
    while (!c.fen.empty() && c.fen.back() == ' ') c.fen.pop_back();
    for (size_t at = semi; at != std::string::npos; at = line.find(';', at + 1)) {
      int depth;
      unsigned long long count;
      if (std::sscanf(line.c_str() + at, ";D%d %llu", &depth, &count) == 2) c.counts.push_back({depth, count});
    }
    cases.push_back(c);
  }
  return cases;
}

unsigned long long perft(Board &board, int depth) {
  MoveList list;
  gen_legal_all(board, list);
  if (depth == 1) return static_cast<unsigned long long>(list.count);
  unsigned long long nodes = 0;
  for (int i = 0; i < list.count; ++i) {
    MoveUndo undo;
    board_play(board, undo, list.entries[i]);
    nodes += perft(board, depth - 1);
    board_unplay(board, undo, list.entries[i]);
  }
  return nodes;
}

// Arbitrary nonzero piece-square values, so that a wrong square or kind in the
// running sums shows.
void psq_fill_test_values() {
  for (int k = 0; k < 12; ++k) {
    for (int s = 0; s < 64; ++s) {
      psq_opening[k][s] = static_cast<int16_t>((k + 1) * 97 + s * 13 - 400);
      psq_endgame[k][s] = static_cast<int16_t>((k + 3) * 31 - s * 7 + 11);
    }
  }
}

void psq_clear() {
  for (int k = 0; k < 12; ++k) {
    for (int s = 0; s < 64; ++s) psq_opening[k][s] = psq_endgame[k][s] = 0;
  }
}

// Board bytes that play followed by take-back must restore: everything but key
// history entries at or above history_len.
bool board_same(const Board &a, const Board &b) {
  size_t head = offsetof(Board, key_history);
  if (std::memcmp(&a, &b, head) != 0) return false;
  return std::memcmp(a.key_history, b.key_history, sizeof(uint64_t) * static_cast<size_t>(a.history_len)) == 0;
}

// Compares the redundant fields of an incrementally updated board with a rebuild
// from its cells. Lists are compared as sets: moves keep slots, a rebuild scans.
void expect_matches_rebuild(const Board &board, const std::string &where) {
  auto fresh = std::make_unique<Board>();
  std::memcpy(fresh.get(), &board, sizeof(Board));
  board_init_list(*fresh);
  EXPECT_EQ(board.key_full, fresh->key_full) << where;
  EXPECT_EQ(board.key_pawns, fresh->key_pawns) << where;
  EXPECT_EQ(board.key_material, fresh->key_material) << where;
  EXPECT_EQ(board.pst_opening, fresh->pst_opening) << where;
  EXPECT_EQ(board.pst_endgame, fresh->pst_endgame) << where;
  EXPECT_EQ(board.men_total, fresh->men_total) << where;
  EXPECT_EQ(board.men_of[0], fresh->men_of[0]) << where;
  EXPECT_EQ(board.men_of[1], fresh->men_of[1]) << where;
  EXPECT_EQ(0, std::memcmp(board.men_of_kind, fresh->men_of_kind, sizeof board.men_of_kind)) << where;
  EXPECT_EQ(0, std::memcmp(board.kind_count, fresh->kind_count, sizeof board.kind_count)) << where;
  EXPECT_EQ(0, std::memcmp(board.pawn_ranks, fresh->pawn_ranks, sizeof board.pawn_ranks)) << where;
  for (int c = 0; c < 2; ++c) {
    ASSERT_EQ(board.officer_count[c], fresh->officer_count[c]) << where;
    ASSERT_EQ(board.pawn_count[c], fresh->pawn_count[c]) << where;
    EXPECT_EQ(board.officer[c][board.officer_count[c]], 0) << where;
    EXPECT_EQ(board.pawn_cell[c][board.pawn_count[c]], 0) << where;
    EXPECT_EQ(board.officer[c][0], fresh->officer[c][0]) << where;
    for (int i = 0; i < board.officer_count[c]; ++i) {
      int cell = board.officer[c][i];
      EXPECT_EQ(board.slot_of[cell], i) << where;
      EXPECT_NE(fresh->slot_of[cell], -1) << where;
      if (i > 0) {
        EXPECT_GE(piece_kind6[board.cell[board.officer[c][i - 1]]], piece_kind6[board.cell[cell]]) << where;
      }
    }
    for (int i = 0; i < board.pawn_count[c]; ++i) {
      EXPECT_EQ(board.slot_of[board.pawn_cell[c][i]], i) << where;
      EXPECT_NE(fresh->slot_of[board.pawn_cell[c][i]], -1) << where;
    }
  }
}

// Every legal move of every node down to `depth`: rebuild check after the move,
// byte-exact board after the take-back.
void walk_and_check(Board &board, int depth, const std::string &fen) {
  MoveList list;
  gen_legal_all(board, list);
  auto before = std::make_unique<Board>();
  std::memcpy(before.get(), &board, sizeof(Board));
  for (int i = 0; i < list.count; ++i) {
    Move m = list.entries[i];
    std::string where = fen + " after " + move_name(m);
    MoveUndo undo;
    board_play(board, undo, m);
    expect_matches_rebuild(board, where);
    if (depth > 1) walk_and_check(board, depth - 1, fen);
    board_unplay(board, undo, m);
    ASSERT_TRUE(board_same(board, *before)) << where;
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace

TEST(Perft, SuiteCountsUpToCap) {
  // Small enough for the sanitizer build; the perft tool checks the deep counts.
  const unsigned long long cap = 200000;
  int checked = 0;
  for (const PerftCase &c : perft_cases()) {
    auto board = board_make(c.fen.c_str());
    for (auto [depth, expected] : c.counts) {
      if (expected > cap) continue;
      EXPECT_EQ(perft(*board, depth), expected) << c.fen << " depth " << depth;
      ++checked;
    }
  }
  EXPECT_GT(checked, 90);
}

// Chess960 rights written K, Q, k, q (the outermost rook on that side of the
// king when none stands in the corner) give the trees of their rook-file letters.
TEST(Perft, CornerCastlingLettersCountAsTheirRookFiles) {
  struct Case {
    const char *corner_letters, *file_letters;
    unsigned long long depth3;
  } cases[] = {
      {"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w KQkq - 0 1",
       "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1", 8912},
      {"2k1r1r1/pppppppp/8/8/8/8/PPPPPPPP/2K1R1R1 w Kk - 0 1", "2k1r1r1/pppppppp/8/8/8/8/PPPPPPPP/2K1R1R1 w Gg - 0 1",
       10522},
      {"1r1k2r1/pppppppp/8/8/8/8/PPPPPPPP/RK3R2 w KQkq - 0 1", "1r1k2r1/pppppppp/8/8/8/8/PPPPPPPP/RK3R2 w FAgb - 0 1",
       14031},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(perft(*board_make(c.corner_letters), 3), c.depth3) << c.corner_letters;
    EXPECT_EQ(perft(*board_make(c.file_letters), 3), c.depth3) << c.file_letters;
  }
}

namespace {

// The bulk count against the list's length at every node down to `depth`.
void expect_counts_agree(Board &board, int depth, const std::string &fen, int &nodes) {
  MoveList list;
  gen_legal_all(board, list);
  ASSERT_EQ(gen_legal_count(board), list.count) << fen << " at a node " << depth << " plies above the leaves";
  ++nodes;
  if (depth == 0) return;
  for (int i = 0; i < list.count; ++i) {
    MoveUndo undo;
    board_play(board, undo, list.entries[i]);
    expect_counts_agree(board, depth - 1, fen, nodes);
    board_unplay(board, undo, list.entries[i]);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace

// Pins along every line, promotions, en passant beside the king, castling past
// attacked cells: the suite's positions have them all.
TEST(Perft, BulkCountAgreesWithTheLegalList) {
  std::vector<PerftCase> cases = perft_cases();
  cases.push_back({"8/8/8/K2pP2q/8/8/8/7k w - d6 0 1", {}});  // en passant would uncover the king
  cases.push_back({"4k3/8/8/8/1b6/8/3P4/4K3 w - - 0 1", {}});   // a pinned pawn
  int nodes = 0;
  for (const PerftCase &c : cases) {
    auto board = board_make(c.fen.c_str());
    expect_counts_agree(*board, 3, c.fen, nodes);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(nodes, 500000);
}

TEST(PlayUnplay, ExactTakeBackAndIncrementalFieldsOnSuiteTrees) {
  psq_fill_test_values();
  std::vector<PerftCase> cases = perft_cases();
  ASSERT_GT(cases.size(), 30u);
  // Extra positions: promotions with capture onto rooks on their castling cells,
  // and both-colour en passant.
  cases.push_back({"r3k2r/1P4P1/8/2pP4/8/8/1p4p1/R3K2R w KQkq c6 0 1", {}});
  cases.push_back({"r3k2r/1P4P1/8/8/3pP3/8/1p4p1/R3K2R b KQkq e3 0 1", {}});
  for (const PerftCase &c : cases) {
    auto board = board_make(c.fen.c_str());
    walk_and_check(*board, 2, c.fen);
    if (HasFailure()) break;
  }
  psq_clear();
}
