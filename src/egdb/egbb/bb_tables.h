// SPDX-License-Identifier: GPL-3.0-or-later
// The bitbase files of a directory, mapped, and their values for whole positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "egdb/egbb/bb_file.h"

constexpr int BB_MAX_TABLES = 256;
constexpr int BB_TABLE_SLOTS = 1024;  // a power of two, well above the tables
// What bb_tables_value answers besides a BbValue.
constexpr int BB_NO_TABLE = -1;

struct BbTables {
  int count;
  BbMapped table[BB_MAX_TABLES];
  // Open addressing on the signature; -1 marks a free slot.
  int16_t slot[BB_TABLE_SLOTS];
};

void bb_tables_clear(BbTables &tables);
// Unmaps every file.
void bb_tables_release(BbTables &tables);
// Maps every sound file named like an ending in the directory; returns how many.
// `buffer` (a multiple of 8 bytes) is for reading the checksums.
int bb_tables_open_directory(BbTables &tables, const std::string &directory, uint8_t *buffer,
                             std::size_t buffer_bytes);
// Maps one ending's file from the directory if it is sound; false otherwise.
bool bb_tables_open(BbTables &tables, const std::string &directory, const BbEnding &ending, uint8_t *buffer,
                    std::size_t buffer_bytes);
const BbMapped *bb_tables_find(const BbTables &tables, BbSignature signature);

// The value of a position for the side to move: a BbValue (BB_ILLEGAL for an
// illegal position that could be the result of a move: its men on distinct
// squares, no pawn on the first or last rank), or BB_NO_TABLE. Bare kings apart
// are a draw.
int bb_tables_value(const BbTables &tables, const BbMen &men, int side);
