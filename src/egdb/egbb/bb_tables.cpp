// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/egbb/bb_tables.h"

#include <dirent.h>

#include "egdb/egbb/bb_index.h"

namespace {

// The upper ten bits of the product.
static_assert(BB_TABLE_SLOTS == 1 << 10);
int home_of(BbSignature signature) { return static_cast<int>((signature * 0x9e3779b1u) >> 22); }

void add(BbTables &tables, const BbMapped &mapped) {
  int home = home_of(mapped.ending.signature);
  while (tables.slot[home] >= 0) home = (home + 1) & (BB_TABLE_SLOTS - 1);
  tables.table[tables.count] = mapped;
  tables.slot[home] = static_cast<int16_t>(tables.count++);
}

}  // namespace

void bb_tables_clear(BbTables &tables) {
  tables.count = 0;
  for (int16_t &slot : tables.slot) slot = -1;
}

void bb_tables_release(BbTables &tables) {
  for (int i = 0; i < tables.count; ++i) bb_file_unmap(tables.table[i]);
  bb_tables_clear(tables);
}

bool bb_tables_open(BbTables &tables, const std::string &directory, const BbEnding &ending, uint8_t *buffer,
                    std::size_t buffer_bytes) {
  if (tables.count >= BB_MAX_TABLES || bb_tables_find(tables, ending.signature) != nullptr) return false;
  BbMapped mapped;
  if (!bb_file_map(bb_file_path(directory, ending), ending, mapped, buffer, buffer_bytes)) return false;
  add(tables, mapped);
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
    if (bb_file_names_ending(entry->d_name, ending))
      opened += bb_tables_open(tables, directory, ending, buffer, buffer_bytes) ? 1 : 0;
  }
  closedir(listing);
  return opened;
}

const BbMapped *bb_tables_find(const BbTables &tables, BbSignature signature) {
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
  if (!bb_signature_white_strong(signature)) signature = bb_signature_swapped(signature);
  const BbMapped *mapped = bb_tables_find(tables, signature);
  if (mapped == nullptr) return BB_NO_TABLE;
  uint8_t squares[BB_MAX_MEN];
  int table_side = side;
  if (!bb_ending_arrange(mapped->ending, men, side, squares, table_side)) return BB_NO_TABLE;
  uint64_t index = bb_index(mapped->ending, squares);
  if (index == BB_NO_INDEX) return BB_ILLEGAL;
  return bb_value_at(*mapped, table_side, index);
}
