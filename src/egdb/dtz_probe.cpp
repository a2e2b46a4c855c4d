// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/dtz_probe.h"

#include <vector>

#include "egdb/tables/cache.h"
#include "egdb/tables/dtz.h"
#include "egdb/tables/index.h"
#include "egdb/tables/table_set.h"

namespace {

// Distance tables are checked by their index alone when opened.
constexpr std::size_t OPEN_BUFFER_BYTES = 1 << 16;

BbTables tables = [] {
  BbTables empty;
  bb_tables_clear(empty);
  empty.cache = nullptr;
  return empty;
}();

// The code an en passant capture on `ep_square` gives the side to move, the
// best of them; `found` tells whether there was one. DTZ_PROBE_NONE when a table
// for one cannot be read.
int best_en_passant(const BbMen &men, int side, int ep_square, bool &found) {
  BbMen after[2];
  int count = bb_en_passant_positions(men, side, ep_square, after);
  found = false;
  int best = DTZ_DRAW;
  for (int i = 0; i < count; ++i) {
    int child = dtz_tables_code(tables, after[i], side ^ 1);
    if (child < 0 || child == DTZ_NO_POSITION) return DTZ_PROBE_NONE;
    int mine = dtz_parent_code(child, true);
    if (!found || dtz_rank(mine) > dtz_rank(best)) best = mine;
    found = true;
  }
  return best;
}

}  // namespace

void dtz_probe_reset() {
  bb_tables_release(tables);
  dtz_probe_drop_cache();
}

int dtz_probe_add_directory(const char *directory) {
  if (directory == nullptr) return 0;
  std::vector<uint8_t> buffer(OPEN_BUFFER_BYTES);
  return bb_tables_open_directory(tables, directory, buffer.data(), buffer.size(), DTZ_FILE_SUFFIX);
}

int dtz_probe_count() { return tables.count; }

bool dtz_probe_set_cache(std::size_t bytes) {
  bb_cache_free(tables.cache);
  tables.cache = bb_cache_create_within(bytes);
  return tables.cache != nullptr;
}

void dtz_probe_drop_cache() {
  bb_cache_free(tables.cache);
  tables.cache = nullptr;
}

int dtz_probe(const BbMen &men, int side, int ep_square) {
  if (tables.count == 0 || men.count < 2 || men.count > BB_MAX_MEN || (side != BB_WHITE && side != BB_BLACK))
    return DTZ_PROBE_NONE;
  int stored = dtz_tables_code(tables, men, side);
  if (stored < 0 || stored == DTZ_NO_POSITION) return DTZ_PROBE_NONE;
  if (ep_square < 0 || ep_square >= 64) return stored;
  bool found = false;
  int capture = best_en_passant(men, side, ep_square, found);
  if (capture == DTZ_PROBE_NONE) return DTZ_PROBE_NONE;
  if (!found) return stored;
  // Stored as mated or stalemated, the position has no move but the capture.
  BbMove moves[BB_MAX_MOVES];
  if ((stored == DTZ_DRAW || stored == dtz_loss(0)) && bb_moves(men, side, moves) == 0) return capture;
  return dtz_rank(capture) > dtz_rank(stored) ? capture : stored;
}
