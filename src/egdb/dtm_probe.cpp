// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/dtm_probe.h"

#include <vector>

#include "egdb/tables/cache.h"
#include "egdb/tables/index.h"
#include "egdb/tables/table_set.h"

namespace {

// Only version 1 bitbase files need it while they are opened; distance tables
// are checked by their index alone.
constexpr std::size_t OPEN_BUFFER_BYTES = 1 << 16;
// Kinds in the order of the counts the engine passes.
constexpr int COUNT_KIND[5] = {BB_PAWN, BB_KNIGHT, BB_BISHOP, BB_ROOK, BB_QUEEN};

BbTables tables = [] {
  BbTables empty;
  bb_tables_clear(empty);
  empty.cache = nullptr;
  return empty;
}();

const BbTable *table_of(BbSignature signature) { return bb_tables_find(tables, signature); }

// The best of the en passant captures on `ep_square` for the side to move, as a
// code of this position; `found` tells whether there was one. DTM_PROBE_NONE
// when a table for one is missing.
int best_en_passant(const BbMen &men, int side, int ep_square, bool &found) {
  BbMen after[2];
  int count = bb_en_passant_positions(men, side, ep_square, after);
  found = false;
  int best = DTM_DRAW;
  for (int i = 0; i < count; ++i) {
    int child = dtm_tables_code(tables, after[i], side ^ 1);
    if (child < 0) return DTM_PROBE_NONE;
    int mine = dtm_parent_code(child);
    if (!found || dtm_rank(mine) > dtm_rank(best)) best = mine;
    found = true;
  }
  return best;
}

}  // namespace

void dtm_probe_reset() {
  bb_tables_release(tables);
  dtm_probe_drop_cache();
}

int dtm_probe_add_directory(const char *directory) {
  if (directory == nullptr) return 0;
  std::vector<uint8_t> buffer(OPEN_BUFFER_BYTES);
  int added = bb_tables_open_directory(tables, directory, buffer.data(), buffer.size(), DTM_FILE_SUFFIX);
  // Blocks cached from the tables before keep their numbers: nothing to forget.
  return added;
}

int dtm_probe_max_men() {
  int most = 0;
  for (int i = 0; i < tables.count; ++i)
    if (tables.table[i].ending.men > most) most = tables.table[i].ending.men;
  return most;
}

int dtm_probe_endings(BbSignature *out, int capacity) {
  int count = 0;
  for (int i = 0; i < tables.count && count < capacity; ++i) out[count++] = tables.table[i].ending.signature;
  return count;
}

void dtm_probe_keep(const BbSignature *signatures, int count) { bb_tables_keep(tables, signatures, count); }

bool dtm_probe_set_cache(std::size_t bytes) {
  bb_cache_free(tables.cache);
  tables.cache = bb_cache_create_within(bytes);
  return tables.cache != nullptr;
}

void dtm_probe_drop_cache() {
  bb_cache_free(tables.cache);
  tables.cache = nullptr;
}

int dtm_probe_find_table(const int counts[10]) {
  BbSignature signature = 0;
  int men = 2;
  for (int colour = 0; colour < 2; ++colour)
    for (int k = 0; k < 5; ++k) {
      int count = counts[colour * 5 + k];
      if (count < 0 || count > 3) return 0;
      men += count;
      signature += static_cast<BbSignature>(count) * bb_signature_one(colour, COUNT_KIND[k]);
    }
  if (men > BB_MAX_MEN || signature == 0) return 0;
  bool direct = bb_signature_white_strong(signature);
  const BbTable *table = table_of(direct ? signature : bb_signature_swapped(signature));
  if (table == nullptr) return 0;
  int number = static_cast<int>(table - tables.table) + 1;
  return direct ? number : -number;
}

int dtm_probe(const BbMen &men, int side, int ep_square) {
  if (men.count < 2 || men.count > BB_MAX_MEN || (side != BB_WHITE && side != BB_BLACK)) return DTM_PROBE_NONE;
  int stored = dtm_tables_code(tables, men, side);
  if (stored < 0) return DTM_PROBE_NONE;
  if (ep_square < 0 || ep_square >= 64) return stored;
  bool found = false;
  int capture = best_en_passant(men, side, ep_square, found);
  if (capture == DTM_PROBE_NONE) return DTM_PROBE_NONE;
  if (!found) return stored;
  // A draw stored for a position without other moves is a stalemate, which the
  // capture takes away.
  BbMove moves[BB_MAX_MOVES];
  if (stored == DTM_DRAW && bb_moves(men, side, moves) == 0) return capture;
  return dtm_rank(capture) > dtm_rank(stored) ? capture : stored;
}
