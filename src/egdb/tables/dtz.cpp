// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/tables/dtz.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "egdb/tables/huge.h"
#include "egdb/tables/index.h"
#include "egdb/tables/parallel.h"

namespace {

// Working codes besides the stored ones: won or lost without the rule, and not
// decided within it yet. What is still so after the hundredth ply is cursed or
// blessed.
constexpr uint8_t PENDING_WIN = 204;
constexpr uint8_t PENDING_LOSS = 205;
// Not yet looked at (a lower placement of the pawns).
constexpr uint8_t UNSEEN = 206;
constexpr uint64_t CHUNK = 1 << 14;
// What the check expects of a position whose successor holds no code.
constexpr int DTZ_UNREACHABLE = 254;
constexpr uint64_t FRONT_CHUNK = 1 << 10;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A decided position to look back from: side in bit 31 (every table of up to
// five men has fewer than 2^31 positions a side).
using Entry = uint32_t;
Entry entry_of(int side, uint64_t index) { return static_cast<Entry>((uint32_t(side) << 31) | index); }
// One list a thread, never copied into one: the lists of a big ending's pass
// take gigabytes.
using Lists = std::vector<std::vector<Entry>>;

// Runs `visit(thread, entry)` on every entry of the lists on `jobs` threads.
template <typename Visit>
void for_entries(const Lists &lists, int jobs, const Visit &visit) {
  std::vector<uint64_t> start(lists.size() + 1, 0);
  for (std::size_t l = 0; l < lists.size(); ++l) start[l + 1] = start[l] + lists[l].size();
  bb_parallel_for(jobs, start.back(), FRONT_CHUNK, [&](int thread, uint64_t begin, uint64_t end) {
    std::size_t l = static_cast<std::size_t>(std::upper_bound(start.begin(), start.end(), begin) - start.begin()) - 1;
    for (uint64_t f = begin; f < end; ++f) {
      while (f >= start[l + 1]) ++l;
      visit(thread, lists[l][f - start[l]]);
    }
  });
}

struct Solver {
  const BbEnding *ending;
  const BbTable *bitbase;
  const BbTables *tables;
  uint64_t positions;
  BbHugeArray<uint8_t> code[2];
  std::vector<uint8_t> level;  // by index, with pawns: how far they have advanced
  std::mutex lock;
  std::string missing;

  uint8_t get(int side, uint64_t index) const { return __atomic_load_n(&code[side][index], __ATOMIC_RELAXED); }
  void put(int side, uint64_t index, uint8_t value) { __atomic_store_n(&code[side][index], value, __ATOMIC_RELAXED); }
  bool change(int side, uint64_t index, uint8_t from, uint8_t to) {
    return __atomic_compare_exchange_n(&code[side][index], &from, to, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
  }
};

// How far the pawns stand from their own side's first rank, summed: a push adds to it.
int advancement(const BbEnding &ending, const uint8_t *squares) {
  int sum = 0;
  for (int i = 0; i < ending.men; ++i)
    if (ending.kind[i] == BB_PAWN) sum += ending.colour[i] == BB_WHITE ? bb_rank(squares[i]) : 7 - bb_rank(squares[i]);
  return sum;
}

void men_at(const BbEnding &ending, uint64_t index, BbMen &men) {
  uint8_t squares[BB_MAX_MEN];
  bb_decode(ending, index, squares);
  bb_ending_men(ending, squares, men);
}

uint64_t moved_index(const BbEnding &ending, const BbMen &men, const BbMove &move) {
  uint8_t squares[BB_MAX_MEN];
  for (int i = 0; i < men.count; ++i) squares[i] = men.square[i];
  squares[move.man] = move.to;
  return bb_index(ending, squares);
}

// The code of the position after a zeroing move (the other side to move), or
// DTM_NO_POSITION when the move is illegal. A pawn push stays in the ending, in a
// placement of the pawns solved already.
int zeroing_child(Solver &solver, const BbMen &men, const BbMove &move, int side) {
  if (move.captured < 0 && move.promotion == 0) {
    uint64_t index = moved_index(*solver.ending, men, move);
    if (index == BB_NO_INDEX) return DTM_NO_POSITION;
    int child = solver.get(side ^ 1, index);
    return child == DTZ_NO_POSITION ? DTM_NO_POSITION : child;
  }
  BbMen after;
  bb_play(men, move, after);
  if (bb_in_check(after, side)) return DTM_NO_POSITION;
  int child = dtz_tables_code(*solver.tables, after, side ^ 1);
  if (child == BB_NO_TABLE) {
    BbEnding needed;
    bb_ending_of(bb_signature_of(after), needed);
    std::lock_guard<std::mutex> guard(solver.lock);
    if (solver.missing.empty()) solver.missing = needed.name;
    // The solve fails; meanwhile the move is taken as saving the game.
    return DTZ_DRAW;
  }
  return child;
}

// A position of the placement being solved before the passes: decided by its
// zeroing moves (a win at once, or a loss with an escape: blessed) or by having
// no other moves (mated, or losing by every zeroing move), or pending.
uint8_t initial_code(Solver &solver, int side, uint64_t index) {
  int value = bb_value_in(solver.bitbase->values[side], index);
  if (value == BB_DRAW) return DTZ_DRAW;
  BbMen men;
  men_at(*solver.ending, index, men);
  BbMove moves[BB_MAX_MOVES];
  int count = bb_pseudo_moves(men, side, moves);
  bool any = false, quiet = false, escape = false;
  for (int m = 0; m < count; ++m) {
    if (!bb_zeroing(men, moves[m])) {
      if (quiet) continue;
      uint64_t next = moved_index(*solver.ending, men, moves[m]);
      if (next != BB_NO_INDEX && solver.get(side ^ 1, next) != DTZ_NO_POSITION) any = quiet = true;
      continue;
    }
    int child = zeroing_child(solver, men, moves[m], side);
    if (child == DTM_NO_POSITION) continue;
    any = true;
    if (value == BB_WIN && dtz_code_loses(child)) return static_cast<uint8_t>(dtz_win(1));
    if (value == BB_LOSS && !dtz_code_wins(child)) escape = true;
  }
  if (value == BB_WIN) return PENDING_WIN;
  if (!any) return static_cast<uint8_t>(dtz_loss(0));
  if (escape) return DTZ_BLESSED_LOSS;
  return quiet ? PENDING_LOSS : static_cast<uint8_t>(dtz_loss(1));
}

// Whether every move of a pending loss that keeps the pawns leads to a win
// within `plies` for the opponent (its zeroing moves lose, or it were blessed).
bool all_lose_within(const Solver &solver, const BbMen &men, int side, int plies) {
  BbMove moves[BB_MAX_MOVES];
  int count = bb_pseudo_moves(men, side, moves);
  for (int m = 0; m < count; ++m) {
    if (bb_zeroing(men, moves[m])) continue;
    uint64_t index = moved_index(*solver.ending, men, moves[m]);
    if (index == BB_NO_INDEX) continue;
    int child = solver.get(side ^ 1, index);
    if (child == DTZ_NO_POSITION) continue;
    if (!dtz_code_wins(child) || dtz_plies(child) > plies) return false;
  }
  return true;
}

// Looks back from a position decided with `plies` - 1 plies at the positions
// the other side moved from into it without zeroing; decides those it settles
// with `plies`, and lists them.
void visit_predecessors(Solver &solver, Entry entry, int plies, std::vector<Entry> &decided) {
  int side = static_cast<int>(entry >> 31);
  uint64_t index = entry & 0x7fffffffu;
  int child = solver.get(side, index);
  BbMen men;
  men_at(*solver.ending, index, men);
  int mover = side ^ 1;
  BbMove from[BB_MAX_MOVES];
  uint64_t where[BB_MAX_MOVES];
  int count = bb_unmoves(men, mover, from);
  // The predecessors lie all over the table: ask for all of them before waiting for one.
  for (int m = 0; m < count; ++m) {
    where[m] = men.kind[from[m].man] == BB_PAWN ? BB_NO_INDEX : moved_index(*solver.ending, men, from[m]);
    if (where[m] != BB_NO_INDEX) __builtin_prefetch(&solver.code[mover][where[m]]);
  }
  for (int m = 0; m < count; ++m) {
    uint64_t at = where[m];
    if (at == BB_NO_INDEX) continue;
    uint8_t state = solver.get(mover, at);
    if (dtz_code_loses(child)) {
      if (state == PENDING_WIN && solver.change(mover, at, PENDING_WIN, static_cast<uint8_t>(dtz_win(plies))))
        decided.push_back(entry_of(mover, at));
      continue;
    }
    if (state != PENDING_LOSS) continue;
    BbMen earlier = men;
    earlier.square[from[m].man] = from[m].to;
    // Decided this pass, a child has `plies` plies: only those of earlier passes count.
    if (all_lose_within(solver, earlier, mover, plies - 1) &&
        solver.change(mover, at, PENDING_LOSS, static_cast<uint8_t>(dtz_loss(plies))))
      decided.push_back(entry_of(mover, at));
  }
}

// Runs `work(side, index)` on every position of the placement level `level` (all
// positions without pawns) on `jobs` threads.
template <typename Work>
void for_level(Solver &solver, int jobs, int level, const Work &work) {
  bb_parallel_for(jobs, solver.positions, CHUNK, [&](int, uint64_t first, uint64_t end) {
    for (uint64_t i = first; i < end; ++i) {
      if (!solver.level.empty() && solver.level[i] != level) continue;
      work(i);
    }
  });
}

// Solves one placement level: its first codes, then a pass a ply up to the rule's
// hundredth, then what is left is cursed or blessed.
int solve_level(Solver &solver, int jobs, int level) {
  Lists found(static_cast<std::size_t>(jobs)), first(static_cast<std::size_t>(jobs));
  // Mated positions open the first pass; wins and losses of one ply the second.
  bb_parallel_for(jobs, solver.positions, CHUNK, [&](int thread, uint64_t begin, uint64_t end) {
    for (int side = 0; side < 2; ++side)
      for (uint64_t i = begin; i < end; ++i) {
        if ((!solver.level.empty() && solver.level[i] != level) || solver.get(side, i) == DTZ_NO_POSITION) continue;
        uint8_t initial = initial_code(solver, side, i);
        solver.put(side, i, initial);
        if (initial == dtz_loss(0)) found[static_cast<std::size_t>(thread)].push_back(entry_of(side, i));
        if (initial == dtz_loss(1) || initial == dtz_win(1))
          first[static_cast<std::size_t>(thread)].push_back(entry_of(side, i));
      }
  });
  Lists front = std::move(found);
  int passes = 0;
  for (int plies = 1; plies <= DTZ_RULE_PLIES; ++plies) {
    if (plies == 2)
      for (auto &list : first) front.push_back(std::move(list));
    uint64_t entries = 0;
    for (const auto &list : front) entries += list.size();
    if (entries == 0 && plies > 1) break;
    passes = plies;
    found.assign(static_cast<std::size_t>(jobs), {});
    for_entries(front, jobs, [&](int thread, Entry entry) {
      visit_predecessors(solver, entry, plies, found[static_cast<std::size_t>(thread)]);
    });
    front = std::move(found);
  }
  for_level(solver, jobs, level, [&](uint64_t i) {
    for (int side = 0; side < 2; ++side) {
      uint8_t state = solver.get(side, i);
      if (state == PENDING_WIN) solver.put(side, i, DTZ_CURSED_WIN);
      else if (state == PENDING_LOSS) solver.put(side, i, DTZ_BLESSED_LOSS);
    }
  });
  return passes;
}

// A position whose code a capture attains may store any code no better than
// the capture's (the reader looks at the captures): the code before it when that
// is allowed, so that runs go on. Indexes of no position take the code before
// them too.
void pack_codes(void *context, int side, uint64_t first, uint8_t *out, std::size_t bytes) {
  const Solver &solver = *static_cast<const Solver *>(context);
  int previous = DTZ_DRAW;
  for (std::size_t b = 0; b < bytes; ++b) {
    uint64_t index = first + b;
    int code = solver.code[side][index];
    if (code != DTZ_NO_POSITION) {
      if (code != previous && dtz_rank(previous) < dtz_rank(code)) {
        BbMen men;
        men_at(*solver.ending, index, men);
        if (dtz_tables_capture_code(*solver.tables, men, side) == code) code = previous;
      }
      previous = code;
    }
    out[b] = static_cast<uint8_t>(previous);
  }
}

}  // namespace

bool dtz_generate(const BbEnding &ending, const BbTable &bitbase, const BbTables &tables,
                  const std::string &directory, const BbGenerateSettings &settings, std::string &error) {
  bb_index_init();
  int jobs = settings.jobs > 0 ? settings.jobs : 1;
  Solver solver;
  solver.ending = &ending;
  solver.bitbase = &bitbase;
  solver.tables = &tables;
  solver.positions = bb_positions(ending);
  auto start = Clock::now();
  int lowest = 0, highest = 0;
  if (ending.pawns) {
    solver.level.assign(solver.positions, 0);
    lowest = 255;
  }
  for (int side = 0; side < 2; ++side) solver.code[side].assign(solver.positions, UNSEEN);
  std::mutex lock;
  bb_parallel_for(jobs, solver.positions, CHUNK, [&](int, uint64_t first, uint64_t end) {
    int low = 255, high = 0;
    for (uint64_t i = first; i < end; ++i) {
      uint8_t squares[BB_MAX_MEN];
      BbMen men;
      bb_decode(ending, i, squares);
      bb_ending_men(ending, squares, men);
      bool canonical = bb_index(ending, squares) == i;
      for (int side = 0; side < 2; ++side)
        if (!canonical || !bb_legal(men, side)) solver.code[side][i] = DTZ_NO_POSITION;
      if (solver.level.empty()) continue;
      int level = advancement(ending, squares);
      solver.level[i] = static_cast<uint8_t>(level);
      low = std::min(low, level);
      high = std::max(high, level);
    }
    std::lock_guard<std::mutex> guard(lock);
    lowest = std::min(lowest, low);
    highest = std::max(highest, high);
  });
  int passes = 0;
  for (int level = highest; level >= lowest; --level) {
    passes += solve_level(solver, jobs, level);
    if (!solver.missing.empty()) {
      error = std::string(ending.name) + " needs the distance-to-zeroing table of " + solver.missing;
      return false;
    }
    bb_report_line(settings, true, "%s: distance to zeroing, pawns %d of %d (%.1f s)", ending.name, highest - level + 1,
                highest - lowest + 1, seconds_since(start));
  }
  uint64_t won = 0, lost = 0, cursed = 0, blessed = 0;
  int longest_win = 0, longest_loss = 0;
  for (int side = 0; side < 2; ++side)
    for (uint8_t code : solver.code[side]) {
      if (dtz_code_wins(code)) ++won, longest_win = std::max(longest_win, dtz_plies(code));
      else if (dtz_code_loses(code)) ++lost, longest_loss = std::max(longest_loss, dtz_plies(code));
      cursed += code == DTZ_CURSED_WIN ? 1 : 0;
      blessed += code == DTZ_BLESSED_LOSS ? 1 : 0;
    }
  bb_report_line(settings, false,
              "%s: under the fifty-move rule %llu won, %llu lost, %llu cursed wins, %llu blessed losses; longest "
              "to zeroing %d plies won, %d lost; %d passes, %.1f s",
              ending.name, static_cast<unsigned long long>(won), static_cast<unsigned long long>(lost),
              static_cast<unsigned long long>(cursed), static_cast<unsigned long long>(blessed), longest_win,
              longest_loss, passes, seconds_since(start));
  solver.level.clear();
  solver.level.shrink_to_fit();
  BbWriteSettings write{BB_FILE_BLOCKS, jobs, pack_codes, &solver, 1};
  write.dtz = true;
  return bb_file_write(directory, ending, write, error);
}

namespace {

// The code a position must have by its legal moves; BB_NO_TABLE when a table
// is missing, `missing` the ending without one.
int expected_code(const BbTables &tables, const BbMen &men, int side, BbEnding &missing) {
  BbMove moves[BB_MAX_MOVES];
  int count = bb_moves(men, side, moves);
  if (count == 0) return bb_in_check(men, side) ? dtz_loss(0) : DTZ_DRAW;
  int best = DTZ_NO_POSITION;
  for (int m = 0; m < count; ++m) {
    BbMen after;
    bb_play(men, moves[m], after);
    int child = dtz_tables_code(tables, after, side ^ 1);
    if (child < 0) {
      bb_ending_of(bb_signature_of(after), missing);
      return BB_NO_TABLE;
    }
    // A legal position stored as none: no stored code can be right.
    if (child == DTZ_NO_POSITION) return DTZ_UNREACHABLE;
    int mine = dtz_parent_code(child, bb_zeroing(men, moves[m]));
    if (best == DTZ_NO_POSITION || dtz_rank(mine) > dtz_rank(best)) best = mine;
  }
  return best;
}

// The win, draw or loss without the rule.
int value_without_rule(int code) {
  if (dtz_code_wins(code) || code == DTZ_CURSED_WIN) return BB_WIN;
  if (dtz_code_loses(code) || code == DTZ_BLESSED_LOSS) return BB_LOSS;
  return BB_DRAW;
}

}  // namespace

bool dtz_verify(const BbTable &table, const BbTables &tables, const BbTable &bitbase, int jobs, uint64_t &passed,
                uint64_t &failed, std::string &error) {
  bb_index_init();
  const BbEnding &ending = table.ending;
  std::mutex lock;
  std::atomic<uint64_t> right{0}, wrong{0};
  std::atomic<bool> stopped{false};
  for (int side = 0; side < 2; ++side)
    bb_parallel_for(jobs, bb_positions(ending), CHUNK, [&](int, uint64_t first, uint64_t end) {
      uint64_t chunk_right = 0, chunk_wrong = 0;
      for (uint64_t i = first; i < end && !stopped; ++i) {
        uint8_t squares[BB_MAX_MEN];
        BbMen men;
        bb_decode(ending, i, squares);
        bb_ending_men(ending, squares, men);
        // Indexes of no position hold whatever compresses best.
        if (!bb_legal(men, side) || bb_index(ending, squares) != i) continue;
        int stored = dtz_tables_code(tables, men, side);
        BbEnding missing;
        int expected = expected_code(tables, men, side, missing);
        if (expected == BB_NO_TABLE) {
          std::lock_guard<std::mutex> guard(lock);
          error = std::string(ending.name) + " needs the distance-to-zeroing table of " + missing.name;
          stopped = true;
          break;
        }
        bool sound = stored == expected && bb_value_in(bitbase.values[side], i) == value_without_rule(stored);
        chunk_right += sound ? 1 : 0;
        chunk_wrong += sound ? 0 : 1;
      }
      right += chunk_right;
      wrong += chunk_wrong;
    });
  passed += right;
  failed += wrong;
  return error.empty();
}
