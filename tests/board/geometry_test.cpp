// SPDX-License-Identifier: GPL-3.0-or-later
#include "board_fixture.h"

TEST(Geometry, StepsFromEveryPlayingSquareStayInsideTheArray) {
  board_tables_ready();
  auto board = board_make(OPENING_FEN);
  for (int s = 0; s < 64; ++s) {
    int cell = cell_of_square(s);
    for (const int *steps : {knight_steps, queen_steps}) {
      for (const int *d = steps; *d != 0; ++d) {
        int to = cell + *d;
        ASSERT_GE(to, 0);
        ASSERT_LT(to, 256);
        if (!cell_on_board(to)) {
          EXPECT_EQ(board->cell[to], CELL_OFFBOARD) << to;
        }
      }
    }
  }
  EXPECT_EQ(board->cell[35], CELL_OFFBOARD);
  EXPECT_EQ(cell_of_square(0), 68);
  EXPECT_EQ(cell_of_square(63), 187);
  EXPECT_EQ(square_of_cell(75), 7);
  EXPECT_EQ(square_of_cell(35), -1);
}

// Offsets are target cell minus origin cell. They run from -119 to 119 (7 * 17, corner to corner),
// so the raw table is indexed by offset + 119.
TEST(Geometry, OffsetTables) {
  board_tables_ready();
  EXPECT_EQ(king_distance_table[238], 7);
  EXPECT_EQ(king_distance_table[119], 0);
  // Index 15 is offset -104, which would need a file difference of 8, so no two squares are that
  // far apart and the entry is -1.
  EXPECT_EQ(king_distance_table[15], -1);
  EXPECT_EQ(king_distance[-17], 1);
  EXPECT_EQ(king_distance[2 * 16 - 5], 5);
  EXPECT_EQ(reach_kinds[15], KIND_WHITE_PAWN | KIND_BISHOP | KIND_KING);
  EXPECT_EQ(reach_kinds[-15], KIND_BLACK_PAWN | KIND_BISHOP | KIND_KING);
  EXPECT_EQ(reach_kinds[32], KIND_ROOK);
  EXPECT_EQ(reach_kinds[33], KIND_KNIGHT);
  EXPECT_EQ(reach_kinds[0], 0);
  EXPECT_EQ(reach_kinds[7 * 17], KIND_BISHOP);
  // 33 is a knight jump: it has no line to walk, so line_step is 0, while reach_step gives the
  // whole jump.
  EXPECT_EQ(line_step[33], 0);
  EXPECT_EQ(reach_step[33], 33);
  EXPECT_EQ(line_step[-48], -16);
  EXPECT_EQ(reach_step[-7], -1);
  EXPECT_EQ(line_step[20], 0);
  EXPECT_EQ(unit_line_kinds[-15], KIND_BISHOP);
  EXPECT_EQ(unit_line_kinds[16], KIND_ROOK);
  EXPECT_EQ(unit_line_kinds[14], 0);
  // A queen on d1 reaches h5 through the bishop bit, a white pawn only its capture cells.
  EXPECT_TRUE(reach_kinds[cell_of(7, 4) - cell_of(3, 0)] & PIECE_WHITE_QUEEN);
  // A push is not an attack, so one rank straight ahead must not carry the pawn bit.
  EXPECT_FALSE(reach_kinds[16] & PIECE_WHITE_PAWN);
}

TEST(Geometry, PieceTables) {
  board_tables_ready();
  // Codes come in white, black pairs, so halving the index drops the colour. Queen 97 is 1 + 32 +
  // 64, sharing the bits of bishop 33 and rook 65.
  const int codes[12] = {5, 10, 17, 18, 33, 34, 65, 66, 97, 98, 129, 130};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(piece_kind12[codes[i]], i);
    EXPECT_EQ(piece_kind6[codes[i]], i >> 1);
  }
  EXPECT_EQ(piece_kind12[CELL_OFFBOARD], -1);
  EXPECT_EQ(piece_kind12[CELL_EMPTY], -1);
  EXPECT_EQ(piece_steps[PIECE_BLACK_KING], queen_steps);
  EXPECT_EQ(piece_steps[PIECE_WHITE_ROOK], rook_steps);
  EXPECT_EQ(piece_steps[PIECE_WHITE_PAWN], nullptr);
  EXPECT_EQ(piece_slot4[PIECE_BLACK_KNIGHT], 0);
  EXPECT_EQ(piece_slot4[PIECE_WHITE_QUEEN], 3);
  EXPECT_EQ(piece_slot4[PIECE_WHITE_KING], -1);
  EXPECT_EQ(cell_is_back_rank[cell_of(3, 7)], 1);
  EXPECT_EQ(cell_is_back_rank[cell_of(3, 6)], 0);
}

TEST(Geometry, ApproachLists) {
  board_tables_ready();
  struct Case {
    int slot, offset, count, first, second;
  } cases[] = {
      {0, 48, 2, 33, 31}, {0, 2, 2, 18, -14}, {2, 1, 2, 2, 16}, {1, 48, 0, 0, 0}, {3, 33, 2, 16, 17},
  };
  // In the first case a knight's target is 48 away; steps 33 and 31 leave 15 and 17, one diagonal
  // step. A zero ends each list, even an empty one.
  for (const Case &c : cases) {
    const int *list = approach_steps[c.slot][c.offset + 119];
    EXPECT_EQ(approach_count[c.slot][c.offset + 119], c.count) << c.slot << " " << c.offset;
    EXPECT_EQ(list[0], c.first) << c.slot << " " << c.offset;
    EXPECT_EQ(list[1], c.second) << c.slot << " " << c.offset;
    EXPECT_EQ(list[c.count], 0);
  }
  // As squares, without the ends past the edge: a rook beside its king on a1-b1
  // approaches over c1 and a2, on g1-h1 only over g2.
  EXPECT_EQ(approach_squares[2][0][1], (uint64_t{1} << 2) | (uint64_t{1} << 8));
  // From g1 the step of 2 runs past the h-file, so only g2, bit 14, remains.
  EXPECT_EQ(approach_squares[2][6][7], uint64_t{1} << 14);
}

TEST(Geometry, LineAndMaskTables) {
  board_tables_ready();
  EXPECT_EQ(mask_lowest_line[0], 11);
  EXPECT_EQ(mask_highest_line[0], 4);
  EXPECT_EQ(mask_reversed[1], 128);
  EXPECT_EQ(mask_reversed[0x06], 0x60);
  EXPECT_EQ(mask_count[255], 8);
  EXPECT_EQ(mask_lowest_line[0x28], 7);
  EXPECT_EQ(mask_highest_line[0x28], 9);
  EXPECT_EQ(line_bit[4], 1);
  EXPECT_EQ(line_bit[11], 128);
  EXPECT_EQ(line_bit[3], 0);
  EXPECT_EQ(line_bit[12], 0);
  EXPECT_EQ(lines_below[6], 3);
  EXPECT_EQ(lines_upto[6], 7);
  EXPECT_EQ(lines_above[6], 0xF8);
  EXPECT_EQ(lines_from[6], 0xFC);
  EXPECT_EQ(lines_next1[11], 0);
  EXPECT_EQ(lines_next2[10], 128);
  EXPECT_EQ(lines_next3[4], 0x0E);
  EXPECT_EQ(lines_above[2], 0);
}
