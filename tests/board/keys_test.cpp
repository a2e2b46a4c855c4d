// SPDX-License-Identifier: GPL-3.0-or-later
#include "board_fixture.h"

// Checks the position keys against fixed values and against each other. Constants pin the table
// first; boards are then built from FEN text or by playing moves, and their full, pawn and
// material keys are compared. Parts are joined by XOR, so two boards that differ in one part leave
// just that part when their keys are XORed. board_tables_ready has to run before key_table is read
// directly.
TEST(Keys, TableAndCastlingParts) {
  board_tables_ready();
  EXPECT_EQ(key_table[0], 0x9D39247E33776D41ULL);
  EXPECT_EQ(key_table[768], 0x31D71DCE64B2C310ULL);
  EXPECT_EQ(key_table[771], 0x1EF6E6DBB1961EC9ULL);
  EXPECT_EQ(key_table[772], 0x70CC73D90BC26E24ULL);
  EXPECT_EQ(key_table[780], 0xF8D626AAAF278509ULL);
  EXPECT_EQ(castle_key[0], 0u);
  // Index 5 is binary 0101, so rights bits 0 and 2 pick entries 768 + 0 and 768 + 2.
  EXPECT_EQ(castle_key[5], key_table[768] ^ key_table[770]);
  EXPECT_EQ(key_side_part(COLOUR_BLACK), 0u);
}

TEST(Keys, BookKeysOfKnownPositions) {
  struct Case {
    const char *moves;
    uint64_t key;
  } cases[] = {
      {"", 0x463B96181691FC9CULL},
      {"e2e4", 0x823C9B50FD114196ULL},
      {"e2e4 d7d5", 0x0756B94461C50FB0ULL},
      {"e2e4 d7d5 e4e5", 0x662FAFB965DB29D4ULL},
      {"e2e4 d7d5 e4e5 f7f5", 0x22A48B5A8E47FF78ULL},
      {"e2e4 d7d5 e4e5 f7f5 e1e2", 0x652A607CA3F242C1ULL},
      {"e2e4 d7d5 e4e5 f7f5 e1e2 e8f7", 0x00FDD303C946BDD9ULL},
      {"a2a4 b7b5 h2h4 b5b4 c2c4", 0x3C8123EA7B067637ULL},
      {"a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3", 0x5C3F9B829B279560ULL},
  };
  for (const Case &c : cases) {
    auto board = board_make(OPENING_FEN);
    play_line(*board, c.moves);
    EXPECT_EQ(board->key_full, c.key) << c.moves;
  }
  auto start = board_make(OPENING_FEN);
  EXPECT_EQ(start->key_pawns, 0x37FC40DA841E1692ULL);
  EXPECT_EQ(start->key_material, 0x1EA43784AF0788ABULL);
}

TEST(Keys, SideAndCastlingFieldsAndMaterialIgnoresSquares) {
  auto white = board_make("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  auto black = board_make("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
  auto none = board_make("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1");
  EXPECT_EQ(white->key_full ^ black->key_full, key_table[KEY_WHITE_TO_MOVE]);
  // The shared parts cancel, and as castle_key[0] is 0, only the entry for all four rights
  // remains.
  EXPECT_EQ(white->key_full ^ none->key_full, castle_key[15]);
  EXPECT_EQ(white->key_pawns, black->key_pawns);
  auto moved = board_make("rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 0 1");
  EXPECT_EQ(moved->key_material, white->key_material);
  EXPECT_NE(moved->key_full, white->key_full);
}
