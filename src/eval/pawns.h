// SPDX-License-Identifier: GPL-3.0-or-later
// Pawn structure, cached per pawn configuration.
#pragma once

#include <cstdint>

#include "board/board.h"

struct PawnEntry {
  uint32_t lock;
  int16_t opening;
  int16_t endgame;
  uint8_t passed_files[2];
  uint8_t single_file[2];
  uint8_t second_rank[2];
  int8_t colour_weight[4];
};

constexpr int PAWN_TABLE_SIZE = 16384;

PawnEntry pawn_probe(const Board &board);
// Starts loading the board's entry, for a probe a little later.
void pawn_prefetch(const Board &board);
PawnEntry pawn_compute(const Board &board);
void pawn_table_alloc();
void pawn_table_clear();
void pawn_table_free();
