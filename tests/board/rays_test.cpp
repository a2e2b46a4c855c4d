// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>
#include <random>

#include "board/rays.h"
#include "board_fixture.h"

namespace {

constexpr int UNIT_STEPS[8] = {-17, -16, -15, -1, 1, 15, 16, 17};

bool occupied_at(uint64_t occupied, int cell) { return (occupied >> square_of_cell(cell)) & 1; }

}  // namespace

// The line tables answer what a walk over the mailbox finds, on random
// occupancies from empty to nearly full, from every square along every line.
TEST(Rays, AgreeWithAWalkOverTheCells) {
  board_tables_ready();
  std::mt19937_64 random(20261223);
  for (int round = 0; round < 200; ++round) {
    uint64_t occupied = random();
    for (int thin = round % 4; thin > 0; --thin) occupied &= random();
    for (int square = 0; square < 64; ++square) {
      int from = cell_of_square(square);
      for (int step : UNIT_STEPS) {
        int length = 0;
        int first = -1;
        for (int cell = from + step; cell_on_board(cell); cell += step) {
          ++length;
          if (first < 0 && occupied_at(occupied, cell)) first = square_of_cell(cell);
        }
        ASSERT_EQ(ray_length(step, square), length) << square << " " << step;
        ASSERT_EQ(ray_first_man(occupied, square, step), first) << square << " " << step;
        for (int cell = from + step; cell_on_board(cell); cell += step) {
          bool clear = true;
          for (int c = from + step; c != cell; c += step) clear = clear && !occupied_at(occupied, c);
          ASSERT_EQ(ray_clear_between(occupied, square, square_of_cell(cell)), clear) << square << " " << step;
        }
      }
    }
  }
  EXPECT_EQ(ray_first_man<17>(0x8000000000000000u, 0), 63);
  EXPECT_EQ(ray_first_man<-16>(0x0000000000000001u, 56), 0);
}

// Off every line (a knight's jump, two squares far apart) nothing lies between.
TEST(Rays, NothingBetweenSquaresOffALine) {
  board_tables_ready();
  EXPECT_EQ(RAYS.between[square_of_cell(cell_of(1, 0))][square_of_cell(cell_of(2, 2))], 0u);  // b1, c3
  EXPECT_EQ(RAYS.between[0][17], 0u);                                                          // a1, b3
  EXPECT_EQ(RAYS.between[0][1], 0u);                                                           // neighbours
  EXPECT_EQ(RAYS.between[0][63], 0x0040201008040200u);                                         // b2 .. g7
}
