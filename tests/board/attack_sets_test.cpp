// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>
#include <random>

#include "board/attack_sets.h"
#include "board_fixture.h"

namespace {

// The squares a man on `from` reaches by the mailbox: each step once for a
// leaper, each line up to and with its first man for a slider.
uint64_t walk_targets(uint64_t occupied, int from, const int *steps, bool slides) {
  uint64_t set = 0;
  for (const int *s = steps; *s != 0; ++s) {
    for (int cell = from + *s; cell_on_board(cell); cell += *s) {
      set |= square_set(square_of_cell(cell));
      if (!slides || ((occupied >> square_of_cell(cell)) & 1)) break;
    }
  }
  return set;
}

}  // namespace

// On random occupancies from empty to nearly full, from every square.
TEST(AttackSets, AgreeWithAWalkOverTheCells) {
  board_tables_ready();
  const int white_pawn[3] = {15, 17, 0}, black_pawn[3] = {-17, -15, 0};
  std::mt19937_64 random(20261231);
  for (int round = 0; round < 200; ++round) {
    uint64_t occupied = random();
    for (int thin = round % 4; thin > 0; --thin) occupied &= random();
    for (int square = 0; square < 64; ++square) {
      int from = cell_of_square(square);
      ASSERT_EQ(bishop_attacks(occupied, square), walk_targets(occupied, from, bishop_steps, true)) << square;
      ASSERT_EQ(rook_attacks(occupied, square), walk_targets(occupied, from, rook_steps, true)) << square;
      ASSERT_EQ(queen_attacks(occupied, square), walk_targets(occupied, from, queen_steps, true)) << square;
      if (round > 0) continue;
      EXPECT_EQ(knight_attacks(square), walk_targets(0, from, knight_steps, false)) << square;
      EXPECT_EQ(king_attacks(square), walk_targets(0, from, queen_steps, false)) << square;
      EXPECT_EQ(pawn_attacks(COLOUR_WHITE, square), walk_targets(0, from, white_pawn, false)) << square;
      EXPECT_EQ(pawn_attacks(COLOUR_BLACK, square), walk_targets(0, from, black_pawn, false)) << square;
    }
  }
}
