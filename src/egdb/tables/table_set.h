// SPDX-License-Identifier: GPL-3.0-or-later
// The bitbase tables in use, and their values for whole positions. The generator
// holds the few tables it needs whole in memory; the bitbase library opens every
// file of a directory and reads it block by block through its cache. A set holds
// either bitbases or distance-to-mate tables, told apart by the file suffix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "egdb/tables/cache.h"
#include "egdb/tables/file.h"

constexpr int BB_MAX_TABLES = 256;
constexpr int BB_TABLE_SLOTS = 1024;  // a power of two, well above the tables
// What bb_tables_value answers besides a BbValue.
constexpr int BB_NO_TABLE = -1;

struct BbTables {
  int count;
  BbTable table[BB_MAX_TABLES];
  // Open addressing on the signature; -1 marks a free slot.
  int16_t slot[BB_TABLE_SLOTS];
  BbCache *cache;  // for the tables read block by block
};

void bb_tables_clear(BbTables &tables);
// Closes every table (the cache stays, emptied).
void bb_tables_release(BbTables &tables);
// Opens every sound file named like an ending in the directory, to be read block
// by block; returns how many. `buffer` (a multiple of 8 bytes) is for reading
// the checksums of version 1 files.
int bb_tables_open_directory(BbTables &tables, const std::string &directory, uint8_t *buffer,
                             std::size_t buffer_bytes, const char *suffix = BB_FILE_SUFFIX);
// Reads one ending's file (bitbase or distance-to-mate) from the directory whole
// into memory if it is sound; false otherwise.
// A distance table is made exact (with `exact`) from the smaller tables in the
// set, read before it, or left to the look at the captures at each read: a
// table read only for a few of its positions is read sooner so.
bool bb_tables_load(BbTables &tables, const std::string &directory, const BbEnding &ending, int jobs,
                    bool dtm = false, bool exact = true);
// The same for a distance-to-zeroing table (.qdtz). A file of one side to move
// gets its other side from the moves (with `fill`, and the tables they lead into
// in the set), or leaves it to a look at each read.
bool dtz_tables_load(BbTables &tables, const std::string &directory, const BbEnding &ending, int jobs,
                     bool fill = true, bool exact = true);
// Closes every table but those of these endings.
void bb_tables_keep(BbTables &tables, const BbSignature *signatures, int count);
const BbTable *bb_tables_find(const BbTables &tables, BbSignature signature);

// The value of a position for the side to move: a BbValue, or BB_NO_TABLE (also
// when the block holding it is damaged). Bare kings apart are a draw. Only legal
// positions have values: an illegal one answers BB_ILLEGAL when its men collide
// or its kings touch, and anything otherwise.
int bb_tables_value(const BbTables &tables, const BbMen &men, int side);
constexpr int DTM_NO_POSITION = -2;
// The same for distance-to-mate tables: the position's code (DTM_DRAW, plies to
// mate + 1), or BB_NO_TABLE; colliding men or touching kings answer
// DTM_NO_POSITION, and bare kings apart a draw.
//
// Where a capture attains a position's value, its table may store any code no
// better for the side to move than that capture's (whichever compresses best),
// so the code is the better of the stored one and those of the captures, read
// from the smaller tables: BB_NO_TABLE when one of them is missing.
int dtm_tables_code(const BbTables &tables, const BbMen &men, int side);
// The best code the side to move reaches by a capture (DTM_NO_POSITION when it
// has none), or BB_NO_TABLE.
int dtm_tables_capture_code(const BbTables &tables, const BbMen &men, int side);

// The distance-to-zeroing code of a position for the side to move (a DTZ_ code),
// or BB_NO_TABLE (also for a damaged block); colliding men or touching kings
// answer DTM_NO_POSITION, and bare kings apart a draw. As with distance to mate,
// the code is the better of the stored one and those of the captures, read from
// the smaller tables: BB_NO_TABLE when one of them is missing.
int dtz_tables_code(const BbTables &tables, const BbMen &men, int side);
// The best distance-to-zeroing code the side to move reaches by a capture
// (DTM_NO_POSITION when it has none), or BB_NO_TABLE.
int dtz_tables_capture_code(const BbTables &tables, const BbMen &men, int side);
