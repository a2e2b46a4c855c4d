// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <fstream>
#include <vector>

#include "board_fixture.h"

namespace {

// Tests the move generators by making them check one another. On each position of a small tree,
// the partial generators must add up to the full pseudo-legal list, and the legality and check
// predicates must agree with what playing the move shows. Positions in check then go through the
// escape generator, the others through the quick legality test and the silent checks. Fixed
// positions after that pin counts, order and special rules. Moves are compared by name where the
// text is clearer, otherwise by code.
std::vector<std::string> names_of(const MoveList &list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.count; ++i) names.push_back(move_name(list.entries[i]));
  return names;
}

// Sorting removes the generators' differing orders but keeps duplicates, so a move generated twice
// still makes a comparison fail.
std::vector<Move> sorted_moves(const MoveList &list) {
  std::vector<Move> moves(list.entries, list.entries + list.count);
  std::sort(moves.begin(), moves.end());
  return moves;
}

// After board_play the side to move is the opponent, whose king sits in officer slot 0, and
// undo.side is the mover. The take-back leaves the caller's board as it was.
bool gives_check_by_play(Board &board, Move m) {
  MoveUndo undo;
  board_play(board, undo, m);
  bool check = attack_by_colour(board, undo.side, board.officer[board.side][0]);
  board_unplay(board, undo, m);
  return check;
}

// The type test matters: castling, en passant and quiet promotions are not silent, although a
// promotion or en-passant target can be empty.
bool is_silent(const Board &board, Move m) {
  return move_type(m) == MOVE_TYPE_ORDINARY && board.cell[move_to_cell(m)] == CELL_EMPTY;
}

// Cross-checks the generators against each other and against play-and-test on one board.
void check_generators(Board &board, const std::string &where) {
  MoveList all, parts, legal;
  gen_pseudo_all(board, all);
  // The partial generators append, so the count is cleared once and then runs on through all four
  // calls.
  parts.count = 0;
  gen_tactical(board, parts);
  for (int i = 0; i < parts.count; ++i) {
    Move m = parts.entries[i];
    EXPECT_TRUE(move_type(m) == MOVE_TYPE_PROMOTION || board.cell[move_to_cell(m)] != CELL_EMPTY) << where;
  }
  gen_en_passant(board, parts);
  gen_castling(board, parts);
  int before_silent = parts.count;
  gen_silent(board, parts);
  for (int i = before_silent; i < parts.count; ++i) EXPECT_TRUE(is_silent(board, parts.entries[i])) << where;
  // Equal sorted lists mean the four parts cover the full list with no gap and no overlap.
  EXPECT_EQ(sorted_moves(parts), sorted_moves(all)) << where;

  CheckInfo info;
  bool in_check = attack_find_checkers(board, info) > 0;
  std::vector<Move> truly_legal;
  for (int i = 0; i < all.count; ++i) {
    Move m = all.entries[i];
    // Castling out of check is generated pseudo-legally but is never a legal move.
    bool castling_in_check = in_check && move_type(m) == MOVE_TYPE_CASTLING;
    EXPECT_EQ(move_fits_position(m, board), !castling_in_check) << where << " " << move_name(m);
    if (!castling_in_check && board_move_is_legal(board, m)) truly_legal.push_back(m);
    EXPECT_EQ(move_gives_check(m, board), gives_check_by_play(board, m)) << where << " " << move_name(m);
  }
  std::sort(truly_legal.begin(), truly_legal.end());
  gen_legal_all(board, legal);
  EXPECT_EQ(sorted_moves(legal), truly_legal) << where;

  if (in_check) {
    EXPECT_EQ(board_has_escape(board, info), !truly_legal.empty()) << where;
    MoveList pseudo;
    pseudo.count = 0;
    gen_escapes(board, pseudo, info, false, false);
    // Only one direction is tested: without the legal flag the generator may offer extra moves,
    // but it must not miss a legal one.
    for (Move m : truly_legal) EXPECT_TRUE(list_has(pseudo, m)) << where << " " << move_name(m);
    return;
  }
  // From here on the side to move is not in check; the quick legality test is compared only under
  // that condition.
  for (int i = 0; i < all.count; ++i) {
    EXPECT_EQ(move_is_legal_quick(all.entries[i], board), board_move_is_legal(board, all.entries[i]))
        << where << " " << move_name(all.entries[i]);
  }
  MoveList checks;
  checks.count = 0;
  gen_silent_checks(board, checks);
  std::vector<Move> expected;
  for (int i = 0; i < all.count; ++i) {
    Move m = all.entries[i];
    // The filter runs over pseudo-legal moves, so a checking move that exposes the mover's own
    // king is expected as well.
    if (is_silent(board, m) && gives_check_by_play(board, m)) expected.push_back(m);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted_moves(checks), expected) << where;
}

// Checks this position, then each position reached by a legal move, down to the given depth. The
// check comes before the depth test, so leaves are covered too. Played moves are added to the
// text, which makes a failure message a replayable path; after a failure no deeper level is
// entered.
void walk(Board &board, int depth, const std::string &fen) {
  check_generators(board, fen);
  if (depth == 0 || ::testing::Test::HasFailure()) return;
  MoveList list;
  gen_legal_all(board, list);
  for (int i = 0; i < list.count; ++i) {
    MoveUndo undo;
    board_play(board, undo, list.entries[i]);
    walk(board, depth - 1, fen + " " + move_name(list.entries[i]));
    board_unplay(board, undo, list.entries[i]);
  }
}

}  // namespace

TEST(Movegen, GeneratorsAgreeOnSuiteTrees) {
  std::ifstream file(QUARVEL_DATA_DIR "/perft.epd");
  std::string line;
  int positions = 0;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::string fen = line.substr(0, line.find(';'));
    auto board = board_make(fen.c_str());
    walk(*board, 2, fen);
    ++positions;
    if (HasFailure()) break;
  }
  // A data file that cannot be opened yields no lines and would otherwise pass with nothing
  // tested.
  EXPECT_GT(positions, 30);
}

TEST(Movegen, StartPosition) {
  auto board = board_make(OPENING_FEN);
  MoveList list;
  gen_pseudo_all(*board, list);
  // Sixteen pawn moves and four knight moves.
  EXPECT_EQ(list.count, 20);
  gen_legal_all(*board, list);
  EXPECT_EQ(list.count, 20);
  list.count = 0;
  gen_tactical(*board, list);
  EXPECT_EQ(list.count, 0);
}

TEST(Movegen, TacticalPromotionOrder) {
  auto board = board_make("r1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  MoveList list;
  list.count = 0;
  gen_tactical(*board, list);
  std::vector<std::string> expected = {"b7a8q", "b7a8n", "b7a8r", "b7a8b", "b7c8q", "b7c8n",
                                       "b7c8r", "b7c8b", "b7b8q", "b7b8n", "b7b8r", "b7b8b"};
  EXPECT_EQ(names_of(list), expected);
}

// The king's target must not be attacked, while the rook's may be. With king b1 and rook a1 the
// targets are c1 and d1, so an enemy rook on c8 forbids castling and one on d8 does not.
TEST(Movegen, ChessNineSixtyCastling) {
  struct Case {
    const char *fen, *move;
    bool generated;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1", true},
      {"2r1k3/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1", false},   // c1 attacked
      {"3rk3/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1", true},     // d1 is only the rook's
      {"4k3/8/8/8/8/8/8/RK1N4 w A - 0 1", "b1a1", false},   // the rook's cell is taken
      {"4kr2/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", true},     // the king stays: no attack test
      {"4k3/8/8/8/8/8/8/5BKR w H - 0 1", "g1h1", false},
      {"4k3/8/8/8/8/8/8/4K2R w H - 0 1", "e1h1", true},
      {"4k3/8/8/8/8/8/8/4KN1R w H - 0 1", "e1h1", false},
      {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1h1", false},    // no right
  };
  for (const Case &c : cases) {
    auto board = board_make(c.fen);
    MoveList list;
    list.count = 0;
    gen_castling(*board, list);
    EXPECT_EQ(list_has_named(list, c.move), c.generated) << c.fen;
  }
}

TEST(Movegen, Escapes) {
  struct Case {
    const char *fen;
    std::vector<std::string> legal;
  } cases[] = {
      // Double check by knight and rook: king moves only.
      {"4k3/8/8/8/8/3n4/8/R3K2r w - - 0 1", {"e1d2", "e1e2"}},
      // Stepping straight away from the rook is never offered.
      {"4r2k/8/8/8/4K3/8/8/8 w - - 0 1", {"e4d3", "e4d4", "e4d5", "e4f3", "e4f4", "e4f5"}},
      // The en-passant capture of the checker would uncover the bishop.
      {"7k/1b6/8/3pP3/4K3/8/8/8 w - d6 0 1", {"e4d3", "e4d4", "e4e3", "e4f3", "e4f4", "e4f5"}},
      // Blocks by a single and a double step; the king may not step onto the line.
      {"4k3/8/8/b7/8/8/1PP5/4K3 w - - 0 1", {"b2b4", "c2c3", "e1d1", "e1e2", "e1f1", "e1f2"}},
      // Captures of the checker by a pawn, a knight and en passant.
      {"4k3/8/8/3pP3/2P1KN2/8/8/8 w - d6 0 1",
       {"c4d5", "e4d3", "e4d4", "e4d5", "e4e3", "e4f3", "e4f5", "e5d6", "f4d5"}},
  };
  for (const Case &c : cases) {
    auto board = board_make(c.fen);
    CheckInfo info;
    // gen_escapes works from the CheckInfo filled here, so this call must come first and on the
    // same board.
    ASSERT_GT(attack_find_checkers(*board, info), 0) << c.fen;
    MoveList list;
    list.count = 0;
    gen_escapes(*board, list, info, true, false);
    std::vector<std::string> got = names_of(list);
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = c.legal;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.fen;
  }
  auto pseudo_board = board_make("7k/1b6/8/3pP3/4K3/8/8/8 w - d6 0 1");
  CheckInfo info;
  attack_find_checkers(*pseudo_board, info);
  MoveList pseudo;
  pseudo.count = 0;
  gen_escapes(*pseudo_board, pseudo, info, false, false);
  // In pseudo-legal mode e5d6 is offered although removing the d5 pawn opens the line from b7 to
  // e4; the legal mode above drops it.
  EXPECT_TRUE(list_has_named(pseudo, "e5d6"));
  auto mated = board_make("6rk/8/8/8/8/8/5PPP/r5K1 w - - 0 1");
  // The info still describes the previous board and has to be refilled. The rook covers f1 and h1,
  // white's own pawns fill the second rank, and no man can block.
  attack_find_checkers(*mated, info);
  EXPECT_FALSE(board_has_escape(*mated, info));
}

TEST(Movegen, SilentChecksAndCandidates) {
  auto board = board_make("4k3/1P6/8/6p1/4N3/8/8/4R1K1 w - - 0 1");
  MoveList list;
  list.count = 0;
  gen_silent_checks(*board, list);
  std::vector<std::string> got = names_of(list);
  std::sort(got.begin(), got.end());
  // Any knight move opens the rook's file to e8. The eighth one, e4g5, captures a pawn and so is
  // not silent.
  std::vector<std::string> want = {"e4c3", "e4c5", "e4d2", "e4d6", "e4f2", "e4f6", "e4g3"};
  EXPECT_EQ(got, want);
  gen_check_candidates(*board, list);
  EXPECT_TRUE(list_has_named(list, "b7b8q"));
  EXPECT_TRUE(list_has_named(list, "b7b8n"));
  // The count was not reset: four candidates follow the seven silent checks. A knight on b8 does
  // not attack e8, so a candidate need not give check.
  EXPECT_EQ(list.count, 11);

  auto castles = board_make("5k2/8/8/8/8/8/8/4K2R w K - 0 1");
  list.count = 0;
  gen_checking_castles(*castles, list);
  // Castling puts the rook on f1, which checks the king on f8 along the open file.
  EXPECT_EQ(names_of(list), std::vector<std::string>({"e1h1"}));
}

TEST(Movegen, AdvancedPushesAreSafe) {
  auto board = board_make("r3k3/1P6/8/3p4/3P4/2P5/4P3/4K3 w - - 0 1");
  MoveList list;
  list.count = 0;
  gen_advanced_pushes(*board, list);
  EXPECT_EQ(list.count, 0);  // b8 is covered by the rook and not defended
  auto safe = board_make("r3k3/1P6/8/3p4/3P4/8/8/1R2K3 w - - 0 1");
  list.count = 0;
  gen_advanced_pushes(*safe, list);
  // The rook on a8 still covers b8, but the rook on b1 now supports the pawn from behind, so all
  // four promotions appear.
  EXPECT_EQ(names_of(list), std::vector<std::string>({"b7b8q", "b7b8n", "b7b8r", "b7b8b"}));
}

TEST(Movegen, OrderByScoreIsStable) {
  MoveList list;
  list.count = 4;
  const int16_t scores[4] = {5, 9, 5, 9};
  for (int i = 0; i < 4; ++i) {
    list.entries[i] = static_cast<Move>(i + 1);
    list.scores[i] = scores[i];
  }
  list_order_by_score(list);
  // Both nines come before both fives, and equal scores keep their input order: 2 before 4, 1
  // before 3.
  const Move order[4] = {2, 4, 1, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list.entries[i], order[i]) << i;
  EXPECT_EQ(list.scores[0], 9);
  EXPECT_EQ(list.scores[3], 5);
  list.count = 255;
  for (int i = 0; i < 255; ++i) {
    list.entries[i] = static_cast<Move>(i);
    // Scores run from -32767 to -32761, near the bottom of int16_t, with many ties.
    list.scores[i] = static_cast<int16_t>(i % 7 - 32768 + 1);
  }
  list_order_by_score(list);
  for (int i = 1; i < 255; ++i) ASSERT_GE(list.scores[i - 1], list.scores[i]);
}
