// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/egbb/bb_tables.h"

#include <dirent.h>

#include "egdb/egbb/bb_index.h"

namespace {

// The upper ten bits of the product.
static_assert(BB_TABLE_SLOTS == 1 << 10);
int home_of(BbSignature signature) { return static_cast<int>((signature * 0x9e3779b1u) >> 22); }

// Linear probing from the home slot. The loop ends because at most 256 of the 1024 slots are ever
// taken. Callers ask room_for first: a full array would be written past its end, and a second
// table of the same signature would sit behind the first, where bb_tables_find never gets to it.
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

// Must run before the first add or find: a zeroed slot is not a free one, since 0 names the first
// table. The cache pointer is left as it is.
void bb_tables_clear(BbTables &tables) {
  tables.count = 0;
  for (int16_t &slot : tables.slot) slot = -1;
}

void bb_tables_release(BbTables &tables) {
  for (int i = 0; i < tables.count; ++i) bb_file_close(tables.table[i]);
  bb_tables_clear(tables);
  // Cached blocks are asked for by a table's position in the array, and the next tables loaded
  // reuse those positions.
  if (tables.cache != nullptr) bb_cache_clear(*tables.cache);
}

bool bb_tables_load(BbTables &tables, const std::string &directory, const BbEnding &ending, int jobs) {
  if (!room_for(tables, ending)) return false;
  BbTable table;
  if (!bb_file_load(bb_file_path(directory, ending), ending, jobs, table)) return false;
  add(tables, table);
  return true;
}

int bb_tables_open_directory(BbTables &tables, const std::string &directory, uint8_t *buffer,
                             std::size_t buffer_bytes) {
  bb_index_init();
  DIR *listing = opendir(directory.c_str());
  if (listing == nullptr) return 0;
  int opened = 0;
  while (const dirent *entry = readdir(listing)) {
    BbEnding ending;
    BbTable table;
    // Once the array is full the remaining files are passed over, and of two files for one ending
    // the first one listed stays.
    if (!bb_file_names_ending(entry->d_name, ending) || !room_for(tables, ending)) continue;
    if (!bb_file_open(directory + "/" + entry->d_name, ending, table, buffer, buffer_bytes)) continue;
    add(tables, table);
    ++opened;
  }
  closedir(listing);
  return opened;
}

void bb_tables_keep(BbTables &tables, const BbSignature *signatures, int count) {
  // Rebuilt from nothing instead of freeing single slots: a gap in a probe chain would end the
  // search in bb_tables_find early and hide tables stored behind it.
  BbTables kept;
  bb_tables_clear(kept);
  kept.cache = tables.cache;
  for (int i = 0; i < tables.count; ++i) {
    bool wanted = false;
    for (int s = 0; s < count; ++s) wanted = wanted || signatures[s] == tables.table[i].ending.signature;
    if (wanted) add(kept, tables.table[i]);
    else bb_file_close(tables.table[i]);
  }
  // The kept entries carry their open files or memory along, so they must not be closed here.
  // Their positions may have moved, which makes the cached blocks stale.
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
  BbSignature signature = bb_signature_of(men);
  if (signature == 0)
    return bb_distance(bb_king_of(men, BB_WHITE), bb_king_of(men, BB_BLACK)) > 1 ? BB_DRAW : BB_ILLEGAL;
  // Tables are looked up with the stronger side as White, so other positions use the swapped
  // signature; bb_ending_arrange then sets the squares and the side to move to match.
  if (!bb_signature_white_strong(signature)) signature = bb_signature_swapped(signature);
  const BbTable *table = bb_tables_find(tables, signature);
  if (table == nullptr) return BB_NO_TABLE;
  uint8_t squares[BB_MAX_MEN];
  int table_side = side;
  if (!bb_ending_arrange(table->ending, men, side, squares, table_side)) return BB_NO_TABLE;
  uint64_t index = bb_index(table->ending, squares);
  if (index == BB_NO_INDEX) return BB_ILLEGAL;
  if (table->values[table_side] != nullptr) return bb_value_in(table->values[table_side], index);
  if (tables.cache == nullptr) return BB_NO_TABLE;
  uint32_t block = bb_block_of(index);
  const uint8_t *values = bb_cache_block(*tables.cache, *table, static_cast<int>(table - tables.table), table_side, block);
  if (values == nullptr) return BB_NO_TABLE;
  // Four values share a byte, so block 2 starts at index 8 * BB_BLOCK_BYTES, and the rest is the
  // place within the block. The product is taken in 64 bits so that it cannot wrap.
  return bb_value_in(values, index - uint64_t{block} * BB_BLOCK_BYTES * 4);
}
