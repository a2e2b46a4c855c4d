// SPDX-License-Identifier: GPL-3.0-or-later
// Material evaluation, cached per material signature.
#pragma once

#include <cstdint>

#include "board/board.h"

constexpr int MAT_TRY_RECOGNISERS = 1;
constexpr int MAT_LONE_BISHOPS = 2;
constexpr int MAT_BITBASE = 32;

constexpr int SIDE_BISHOPS_PAWNS = 1;
constexpr int SIDE_ONE_BISHOP_PAWNS = 2;
constexpr int SIDE_KNIGHT_PAWN = 4;
constexpr int SIDE_FACES_QUEEN = 8;
constexpr int SIDE_FACES_QUEEN_PLUS = 16;

// Signature codes of the endings with a dedicated rule.
enum MaterialSignature {
  SIG_NONE = 0, SIG_KK, SIG_KBK, SIG_KKB, SIG_KNK, SIG_KKN, SIG_KPK, SIG_KKP, SIG_KQKQ,
  SIG_KQKP, SIG_KPKQ, SIG_KRKR, SIG_KRKP, SIG_KPKR, SIG_KBKB, SIG_KBKP, SIG_KPKB,
  SIG_KBPK, SIG_KKBP, SIG_KNKN, SIG_KNKP, SIG_KPKN, SIG_KNPK, SIG_KKNP, SIG_KRPKR,
  SIG_KRKRP, SIG_KBPKB, SIG_KBKBP
};

struct MaterialEntry {
  uint32_t lock;
  uint8_t signature;
  uint8_t flags;
  uint8_t side_flags[2];
  uint8_t scale[2];
  int16_t phase;
  int16_t opening;
  int16_t endgame;
};

// The material signatures of one search are few, but 256 slots of their keys'
// low bits kept evicting one another: 4096 (64 KB) hold nearly all of them.
constexpr int MATERIAL_TABLE_SIZE = 4096;

MaterialEntry material_probe(const Board &board);
MaterialEntry material_compute(const Board &board);
void material_table_alloc();
void material_table_clear();
void material_table_free();
