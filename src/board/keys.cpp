// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/keys.h"

#include "board/board.h"
#include "board/geometry.h"

// Builds the 64-bit keys of a position by XORing entries of one shared table, so a man XORed in
// twice cancels out and a key can be updated move by move. The geometry tables and
// castle_keys_init have to be set up before key_of_board reads them.
const uint64_t key_table[781] = {
#include "board/key_table.inc"
};

uint64_t castle_key[16];

uint64_t key_castle_part(int rights) {
  uint64_t key = 0;
  for (int b = 0; b < 4; ++b) {
    if (rights & (1 << b)) key ^= key_table[KEY_CASTLE_BASE + b];
  }
  return key;
}

void castle_keys_init() {
  // Each right adds its own entry, so castle_key[a ^ b] equals castle_key[a] ^ castle_key[b].
  for (int r = 0; r < 16; ++r) castle_key[r] = key_castle_part(r);
}

uint64_t key_side_part(int side) { return side == COLOUR_WHITE ? key_table[KEY_WHITE_TO_MOVE] : 0; }

// Piece-square entry of a man: the book format numbers black kinds first.
static uint64_t key_of_man(int piece, int cell) {
  return key_table[64 * (piece_kind12[piece] ^ 1) + square_of_cell(cell)];
}

static uint64_t key_of_pawns(const Board &board) {
  uint64_t key = 0;
  for (int c = 0; c < 2; ++c) {
    for (const int *p = board.pawn_cell[c]; *p != 0; ++p) key ^= key_of_man(board.cell[*p], *p);
  }
  return key;
}

uint64_t key_of_board(const Board &board) {
  uint64_t key = key_of_pawns(board);
  for (int c = 0; c < 2; ++c) {
    for (const int *o = board.officer[c]; *o != 0; ++o) key ^= key_of_man(board.cell[*o], *o);
  }
  key ^= castle_key[board.castle_rights & 15];
  // Board columns run 4..11, so this index lands on 772..779.
  if (board.ep_target != 0) key ^= key_table[KEY_CASTLE_BASE + (board.ep_target & 15)];
  return key ^ key_side_part(board.side);
}

uint64_t key_pawns_of_board(const Board &board) { return key_of_pawns(board); }

uint64_t key_material_of_board(const Board &board) {
  uint64_t key = 0;
  for (int i = 0; i < 12; ++i) {
    // Three men of kind 2 XOR entries 32, 33 and 34.
    for (int k = 0; k < board.kind_count[i] && k < 16; ++k) key ^= key_table[16 * i + k];
  }
  return key;
}
