// SPDX-License-Identifier: GPL-3.0-or-later
// Position keys: 64-bit XOR keys from the opening-book format's random table.
#pragma once

#include <cstdint>

struct Board;

extern const uint64_t key_table[781];
extern uint64_t castle_key[16];

constexpr int KEY_CASTLE_BASE = 768;
constexpr int KEY_EN_PASSANT_BASE = 772;
constexpr int KEY_WHITE_TO_MOVE = 780;

void castle_keys_init();
uint64_t key_castle_part(int rights);
uint64_t key_side_part(int side);
uint64_t key_of_board(const Board &board);
uint64_t key_pawns_of_board(const Board &board);
uint64_t key_material_of_board(const Board &board);
