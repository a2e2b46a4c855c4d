// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/tables/table_set.h"

#include <dirent.h>

#include <atomic>
#include <cstdlib>

#include "egdb/tables/index.h"
#include "egdb/tables/parallel.h"

namespace {

// The upper ten bits of the product.
static_assert(BB_TABLE_SLOTS == 1 << 10);
int home_of(BbSignature signature) { return static_cast<int>((signature * 0x9e3779b1u) >> 22); }

void add(BbTables &tables, const BbTable &table) {
  int home = home_of(table.ending.signature);
  while (tables.slot[home] >= 0) home = (home + 1) & (BB_TABLE_SLOTS - 1);
  tables.table[tables.count] = table;
  tables.slot[home] = static_cast<int16_t>(tables.count++);
}

bool room_for(const BbTables &tables, const BbEnding &ending) {
  return tables.count < BB_MAX_TABLES && bb_tables_find(tables, ending.signature) == nullptr;
}

}  // namespace

void bb_tables_clear(BbTables &tables) {
  tables.count = 0;
  for (int16_t &slot : tables.slot) slot = -1;
}

void bb_tables_release(BbTables &tables) {
  for (int i = 0; i < tables.count; ++i) bb_file_close(tables.table[i]);
  bb_tables_clear(tables);
  if (tables.cache != nullptr) bb_cache_clear(*tables.cache);
}

namespace {

enum Located { LOCATED, LOCATED_BARE_KINGS, LOCATED_NO_TABLE, LOCATED_ILLEGAL };

// The table of a position, the side to move in it and the index.
Located locate(const BbTables &tables, const BbMen &men, int side, const BbTable *&table, int &table_side,
               uint64_t &index) {
  BbSignature signature = bb_signature_of(men);
  if (signature == 0)
    return bb_distance(bb_king_of(men, BB_WHITE), bb_king_of(men, BB_BLACK)) > 1 ? LOCATED_BARE_KINGS
                                                                                : LOCATED_ILLEGAL;
  if (!bb_signature_white_strong(signature)) signature = bb_signature_swapped(signature);
  table = bb_tables_find(tables, signature);
  if (table == nullptr) return LOCATED_NO_TABLE;
  uint8_t squares[BB_MAX_MEN];
  table_side = side;
  if (!bb_ending_arrange(table->ending, men, side, squares, table_side)) return LOCATED_NO_TABLE;
  index = bb_index(table->ending, squares);
  return index == BB_NO_INDEX ? LOCATED_ILLEGAL : LOCATED;
}

// The block of values holding a byte of a table read block by block; null when
// it cannot be had.
const uint8_t *cached_block(const BbTables &tables, const BbTable &table, int side, uint32_t block) {
  if (tables.cache == nullptr) return nullptr;
  return bb_cache_block(*tables.cache, table, static_cast<int>(&table - tables.table), side, block);
}

// What tells the two kinds of distance table apart: how a position's code
// reads, what a capture into a position of code `child` gives the capturer, and
// how much the side to move likes a code.
struct MateCodes {
  static int code(const BbTables &tables, const BbMen &men, int side) { return dtm_tables_code(tables, men, side); }
  static int by_capture(int child) { return dtm_parent_code(child); }
  static int rank(int code) { return dtm_rank(code); }
  static bool none(int) { return false; }
};
struct ZeroingCodes {
  static int code(const BbTables &tables, const BbMen &men, int side) { return dtz_tables_code(tables, men, side); }
  static int by_capture(int child) { return dtz_parent_code(child, true); }
  static int rank(int code) { return dtz_rank(code); }
  static bool none(int code) { return code == DTZ_NO_POSITION; }
};

// The best code the side to move reaches by one of these pseudo-legal
// captures, DTM_NO_POSITION when none is legal, or BB_NO_TABLE.
template <typename Codes>
int best_capture_code(const BbTables &tables, const BbMen &men, int side, const BbMove *captures, int count) {
  int best = DTM_NO_POSITION;
  for (int m = 0; m < count; ++m) {
    BbMen after;
    bb_play(men, captures[m], after);
    if (bb_in_check(after, side)) continue;
    int child = Codes::code(tables, after, side ^ 1);
    if (child == BB_NO_TABLE) return BB_NO_TABLE;
    if (child < 0 || Codes::none(child)) continue;
    int mine = Codes::by_capture(child);
    if (best == DTM_NO_POSITION || Codes::rank(mine) > Codes::rank(best)) best = mine;
  }
  return best;
}

template <typename Codes>
int capture_code(const BbTables &tables, const BbMen &men, int side) {
  BbMove captures[BB_MAX_MOVES];
  int count = bb_pseudo_captures(men, side, captures);
  return best_capture_code<Codes>(tables, men, side, captures, count);
}

// A distance table read whole is made exact at once, every code the better of
// the stored one and the captures', so that reading it needs no look. The
// captures lead into smaller tables only, which must be in the set already;
// without one the table stays as stored and is read with the look.
template <typename Codes>
void make_exact(const BbTables &tables, BbTable &table, int jobs) {
  const BbEnding &ending = table.ending;
  std::atomic<bool> missing{false};
  for (int side = 0; side < 2; ++side) {
    // A side not stored is answered by its moves, the captures among them.
    if (table.values[side] == nullptr) continue;
    uint8_t *values = const_cast<uint8_t *>(table.values[side]);
    bb_parallel_for(jobs, bb_positions(ending), 1 << 16, [&](int, uint64_t first, uint64_t end) {
      for (uint64_t i = first; i < end && !missing; ++i) {
        uint8_t squares[BB_MAX_MEN];
        BbMen men;
        BbMove captures[BB_MAX_MOVES];
        if (!bb_decode(ending, i, squares)) continue;
        bb_ending_men(ending, squares, men);
        if (__builtin_popcountll(bb_occupied(men)) != men.count) continue;
        // Most positions have no capture: that is told sooner than whether
        // the index is a legal position's.
        int count = bb_pseudo_captures(men, side, captures);
        if (count == 0 || !bb_legal(men, side) || bb_index(ending, squares) != i) continue;
        int capture = best_capture_code<Codes>(tables, men, side, captures, count);
        if (capture == BB_NO_TABLE) missing = true;
        if (capture < 0 || Codes::rank(capture) <= Codes::rank(dtm_code_in(values, table.width, i))) continue;
        values[table.width * i] = static_cast<uint8_t>(capture);
        if (table.width == 2) values[2 * i + 1] = static_cast<uint8_t>(capture >> 8);
      }
    });
  }
  table.exact = !missing;
}

// The distance-to-zeroing code of a position of the side a table does not
// store: the best its legal moves give (mated a loss at once, stalemated a
// draw), or BB_NO_TABLE.
int zeroing_by_moves(const BbTables &tables, const BbMen &men, int side) {
  BbMove moves[BB_MAX_MOVES];
  int count = bb_moves(men, side, moves);
  if (count == 0) return bb_in_check(men, side) ? dtz_loss(0) : DTZ_DRAW;
  int best = DTZ_NO_POSITION;
  for (int m = 0; m < count; ++m) {
    BbMen after;
    bb_play(men, moves[m], after);
    int child = dtz_tables_code(tables, after, side ^ 1);
    if (child == BB_NO_TABLE) return BB_NO_TABLE;
    if (child < 0 || child == DTZ_NO_POSITION) continue;
    int mine = dtz_parent_code(child, bb_zeroing(men, moves[m]));
    if (best == DTZ_NO_POSITION || dtz_rank(mine) > dtz_rank(best)) best = mine;
  }
  return best;
}

// A position's code in a distance table (of either kind, bare kings apart a
// draw): the better of the stored one and those of the captures.
static_assert(DTM_DRAW == DTZ_DRAW);
template <typename Codes>
int distance_code(const BbTables &tables, const BbMen &men, int side) {
  const BbTable *table = nullptr;
  int table_side = side;
  uint64_t index = 0;
  switch (locate(tables, men, side, table, table_side, index)) {
    case LOCATED_BARE_KINGS: return DTM_DRAW;
    case LOCATED_NO_TABLE: return BB_NO_TABLE;
    case LOCATED_ILLEGAL: return DTM_NO_POSITION;
    case LOCATED: break;
  }
  uint32_t width = table->width;
  int stored;
  if (table->values[table_side] == nullptr && table->only_side >= 0 && table_side != table->only_side)
    return zeroing_by_moves(tables, men, side);
  if (table->values[table_side] != nullptr) {
    stored = dtm_code_in(table->values[table_side], width, index);
    if (table->exact) return stored;
  } else {
    uint32_t block = dtm_block_of(index, width);
    const uint8_t *values = cached_block(tables, *table, table_side, block);
    if (values == nullptr) return BB_NO_TABLE;
    stored = dtm_code_in(values, width, index - uint64_t{block} * BB_BLOCK_BYTES / width);
  }
  int capture = capture_code<Codes>(tables, men, side);
  if (capture == BB_NO_TABLE) return BB_NO_TABLE;
  return capture != DTM_NO_POSITION && Codes::rank(capture) > Codes::rank(stored) ? capture : stored;
}

// A distance-to-zeroing table of one side to move read whole gets the other
// side too, each position's code from its moves, so that reading it needs no
// look. Without a table those moves lead into, the side stays to be looked at.
void fill_other_side(const BbTables &tables, BbTable &table, int jobs) {
  const BbEnding &ending = table.ending;
  uint64_t side_bytes = bb_side_bytes_of(ending, table.width);
  auto *memory = static_cast<uint8_t *>(std::realloc(table.memory, 2 * side_bytes));
  if (memory == nullptr) return;
  table.memory = memory;
  int stored = table.only_side, side = stored ^ 1;
  table.values[stored] = memory;
  uint8_t *values = memory + side_bytes;
  std::atomic<bool> missing{false};
  bb_parallel_for(jobs, bb_positions(ending), 1 << 14, [&](int, uint64_t first, uint64_t end) {
    for (uint64_t i = first; i < end && !missing; ++i) {
      uint8_t squares[BB_MAX_MEN];
      BbMen men;
      values[i] = DTZ_DRAW;
      if (!bb_decode(ending, i, squares)) continue;
      bb_ending_men(ending, squares, men);
      if (!bb_legal(men, side) || bb_index(ending, squares) != i) continue;
      int code = zeroing_by_moves(tables, men, side);
      if (code == BB_NO_TABLE) missing = true;
      else values[i] = static_cast<uint8_t>(code);
    }
  });
  if (!missing) table.values[side] = values;
}

}  // namespace

bool bb_tables_load(BbTables &tables, const std::string &directory, const BbEnding &ending, int jobs, bool dtm,
                    bool exact) {
  if (!room_for(tables, ending)) return false;
  BbTable table;
  std::string path = dtm ? dtm_file_path(directory, ending) : bb_file_path(directory, ending);
  if (!bb_file_load(path, ending, jobs, table)) return false;
  if (dtm && exact) make_exact<MateCodes>(tables, table, jobs);
  add(tables, table);
  return true;
}

bool dtz_tables_load(BbTables &tables, const std::string &directory, const BbEnding &ending, int jobs,
                     bool fill, bool exact) {
  if (!room_for(tables, ending)) return false;
  BbTable table;
  if (!bb_file_load(dtz_file_path(directory, ending), ending, jobs, table)) return false;
  if (exact) make_exact<ZeroingCodes>(tables, table, jobs);
  add(tables, table);
  if (fill && table.only_side >= 0) fill_other_side(tables, tables.table[tables.count - 1], jobs);
  return true;
}

int bb_tables_open_directory(BbTables &tables, const std::string &directory, uint8_t *buffer,
                             std::size_t buffer_bytes, const char *suffix) {
  bb_index_init();
  DIR *listing = opendir(directory.c_str());
  if (listing == nullptr) return 0;
  int opened = 0;
  while (const dirent *entry = readdir(listing)) {
    BbEnding ending;
    BbTable table;
    if (!bb_file_names_ending(entry->d_name, ending, suffix) || !room_for(tables, ending)) continue;
    if (!bb_file_open(directory + "/" + entry->d_name, ending, table, buffer, buffer_bytes)) continue;
    add(tables, table);
    ++opened;
  }
  closedir(listing);
  return opened;
}

void bb_tables_keep(BbTables &tables, const BbSignature *signatures, int count) {
  BbTables kept;
  bb_tables_clear(kept);
  kept.cache = tables.cache;
  for (int i = 0; i < tables.count; ++i) {
    bool wanted = false;
    for (int s = 0; s < count; ++s) wanted = wanted || signatures[s] == tables.table[i].ending.signature;
    if (wanted) add(kept, tables.table[i]);
    else bb_file_close(tables.table[i]);
  }
  tables = kept;
  if (tables.cache != nullptr) bb_cache_clear(*tables.cache);
}

const BbTable *bb_tables_find(const BbTables &tables, BbSignature signature) {
  for (int home = home_of(signature);; home = (home + 1) & (BB_TABLE_SLOTS - 1)) {
    int slot = tables.slot[home];
    if (slot < 0) return nullptr;
    if (tables.table[slot].ending.signature == signature) return &tables.table[slot];
  }
}

int bb_tables_value(const BbTables &tables, const BbMen &men, int side) {
  const BbTable *table = nullptr;
  int table_side = side;
  uint64_t index = 0;
  switch (locate(tables, men, side, table, table_side, index)) {
    case LOCATED_BARE_KINGS: return BB_DRAW;
    case LOCATED_NO_TABLE: return BB_NO_TABLE;
    case LOCATED_ILLEGAL: return BB_ILLEGAL;
    case LOCATED: break;
  }
  if (table->values[table_side] != nullptr) return bb_value_in(table->values[table_side], index);
  uint32_t block = bb_block_of(index);
  const uint8_t *values = cached_block(tables, *table, table_side, block);
  if (values == nullptr) return BB_NO_TABLE;
  return bb_value_in(values, index - uint64_t{block} * BB_BLOCK_BYTES * 4);
}

int dtm_tables_code(const BbTables &tables, const BbMen &men, int side) {
  return distance_code<MateCodes>(tables, men, side);
}

int dtm_tables_capture_code(const BbTables &tables, const BbMen &men, int side) {
  return capture_code<MateCodes>(tables, men, side);
}

int dtz_tables_code(const BbTables &tables, const BbMen &men, int side) {
  return distance_code<ZeroingCodes>(tables, men, side);
}

int dtz_tables_capture_code(const BbTables &tables, const BbMen &men, int side) {
  return capture_code<ZeroingCodes>(tables, men, side);
}
