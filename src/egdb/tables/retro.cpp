// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/tables/retro.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "egdb/tables/huge.h"
#include "egdb/tables/index.h"
#include "egdb/tables/parallel.h"

namespace {

// A position's state while its ending is solved, in four bits (two positions a
// byte, so that a 5-man ending fits in half the memory): undecided (and then
// whether it has a capture or promotion that does not lose, so that it can never
// be lost), drawn, illegal, or won or lost for the side to move (and then whether
// it was decided in the last pass, marked by the pass's parity).
constexpr uint8_t S_UNKNOWN = 0;
constexpr uint8_t S_SAFE = 1;
constexpr uint8_t S_DRAW = 2;
constexpr uint8_t S_ILLEGAL = 3;
constexpr uint8_t S_WIN = 4;
constexpr uint8_t S_LOSS = 5;
constexpr uint8_t S_NEW = 6;  // S_NEW + 2 * parity + (lost ? 1 : 0)
// Distance to mate only: every move loses, but a capture or promotion loses
// more slowly than the moves in the ending decided so far; lost when the pass
// of that capture's distance comes.
constexpr uint8_t S_LOST_LATER = 10;

// The value of each state: S_UNKNOWN, S_DRAW, S_ILLEGAL, S_WIN or S_LOSS.
constexpr uint8_t VALUE_OF[16] = {S_UNKNOWN, S_UNKNOWN, S_DRAW, S_ILLEGAL, S_WIN, S_LOSS, S_WIN, S_LOSS,
                                  S_WIN,     S_LOSS,    S_UNKNOWN, S_DRAW, S_DRAW, S_DRAW, S_DRAW, S_DRAW};
constexpr uint8_t FILE_CODE[6] = {BB_DRAW, BB_DRAW, BB_DRAW, BB_ILLEGAL, BB_WIN, BB_LOSS};

struct Solver {
  const BbEnding *ending;
  const BbTables *tables;  // bitbases, or distance-to-mate tables in that mode
  uint64_t positions;
  BbHugeArray<uint8_t> packed[2];
  std::mutex lock;      // guards `missing`
  std::string missing;  // a successor without a table
  // Distance to mate only. By position: its distance in plies once decided;
  // before, the distance of its best capture or promotion when that wins (odd)
  // or when every one loses (even; 0 without any). A pass decides the positions
  // of its distance, so the passes whose number is such a distance are marked.
  bool dtm = false;
  BbHugeArray<uint16_t> plies[2];
  std::vector<uint8_t> pass_marked;

  uint16_t distance(int side, uint64_t index) const {
    return __atomic_load_n(&plies[side][index], __ATOMIC_RELAXED);
  }
  void set_distance(int side, uint64_t index, uint16_t value) {
    __atomic_store_n(&plies[side][index], value, __ATOMIC_RELAXED);
  }
  void mark_pass(uint16_t distance) { __atomic_store_n(&pass_marked[distance], 1, __ATOMIC_RELAXED); }

  // Threads read and change states of other threads' positions (two to a byte):
  // every access is atomic, and a change is a compare-and-swap of the byte.
  uint8_t state(int side, uint64_t index) const {
    return (__atomic_load_n(&packed[side][index >> 1], __ATOMIC_RELAXED) >> (4 * (index & 1))) & 15;
  }
  uint8_t value(int side, uint64_t index) const { return VALUE_OF[state(side, index)]; }
  // Sets a state a position's own thread alone changes.
  void set(int side, uint64_t index, uint8_t state) { change(side, index, 0xff, state); }
  // Replaces the state `from` (0xff: any) by `to`; false when another thread came first.
  bool change(int side, uint64_t index, uint8_t from, uint8_t to) {
    uint8_t *byte = &packed[side][index >> 1];
    int shift = 4 * static_cast<int>(index & 1);
    uint8_t old = __atomic_load_n(byte, __ATOMIC_RELAXED);
    for (;;) {
      if (from != 0xff && ((old >> shift) & 15) != from) return false;
      uint8_t updated = static_cast<uint8_t>((old & ~(15 << shift)) | (to << shift));
      if (__atomic_compare_exchange_n(byte, &old, updated, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) return true;
    }
  }
};

uint8_t new_state(uint8_t value, int parity) { return static_cast<uint8_t>(S_NEW + 2 * parity + (value == S_LOSS)); }

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Decodes an index; false for indexes of no position.
bool position_at(const BbEnding &ending, int side, uint64_t index, BbMen &men) {
  uint8_t squares[BB_MAX_MEN];
  if (!bb_decode(ending, index, squares)) return false;
  bb_ending_men(ending, squares, men);
  return bb_legal(men, side) && bb_index(ending, squares) == index;
}

// The men of an index known to hold a position.
void men_at(const Solver &solver, uint64_t index, BbMen &men) {
  uint8_t squares[BB_MAX_MEN];
  bb_decode(*solver.ending, index, squares);
  bb_ending_men(*solver.ending, squares, men);
}

bool converts(const BbMove &move) { return move.captured >= 0 || move.promotion != 0; }

// The value (bitbases) or code (distance tables) of the position after a capture
// or promotion; BB_ILLEGAL or DTM_NO_POSITION when the move leaves the mover's king
// in check, and compressed tables store nothing for such positions.
int successor_value(Solver &solver, const BbMen &men, const BbMove &move, int side) {
  BbMen after;
  bb_play(men, move, after);
  if (bb_in_check(after, side)) return solver.dtm ? DTM_NO_POSITION : BB_ILLEGAL;
  int value = solver.dtm ? dtm_tables_code(*solver.tables, after, side ^ 1)
                         : bb_tables_value(*solver.tables, after, side ^ 1);
  if (value == BB_NO_TABLE) {
    BbEnding needed;
    bb_ending_of(bb_signature_of(after), needed);
    std::lock_guard<std::mutex> guard(solver.lock);
    if (solver.missing.empty()) solver.missing = needed.name;
  }
  return value;
}

// A position after a move that stays in the ending: its index, or BB_NO_INDEX
// when the kings touch.
uint64_t quiet_successor(const Solver &solver, const BbMen &men, const BbMove &move) {
  uint8_t squares[BB_MAX_MEN];
  for (int i = 0; i < men.count; ++i) squares[i] = men.square[i];
  squares[move.man] = move.to;
  return bb_index(*solver.ending, squares);
}

// The value of the position after a move that stays in the ending; S_ILLEGAL
// exactly when the move is illegal (the positions are marked before).
uint8_t quiet_value(const Solver &solver, const BbMen &men, const BbMove &move, int side) {
  uint64_t index = quiet_successor(solver, men, move);
  return index == BB_NO_INDEX ? S_ILLEGAL : solver.value(side ^ 1, index);
}

// Mates, stalemates and the results of captures and promotions, the legality of
// every position being known already.
uint8_t initial_state(Solver &solver, int side, uint64_t index) {
  BbMen men;
  men_at(solver, index, men);
  BbMove moves[BB_MAX_MOVES];
  int count = bb_pseudo_moves(men, side, moves);
  bool quiet = false, safe = false;
  for (int m = 0; m < count; ++m) {
    if (!converts(moves[m])) {
      quiet = quiet || quiet_value(solver, men, moves[m], side) != S_ILLEGAL;
      continue;
    }
    int value = successor_value(solver, men, moves[m], side);
    if (value == BB_LOSS) return S_WIN;
    if (value == BB_DRAW || value == BB_NO_TABLE) safe = true;
  }
  if (quiet) return safe ? S_SAFE : S_UNKNOWN;
  if (safe) return S_DRAW;
  // No move stays in the ending, and none that leaves it saves the game.
  bool any_move = false;
  for (int m = 0; m < count && !any_move; ++m)
    any_move = converts(moves[m]) && successor_value(solver, men, moves[m], side) == BB_WIN;
  if (any_move) return S_LOSS;
  return bb_in_check(men, side) ? S_LOSS : S_DRAW;
}

// Distance to mate: the state before the passes, and in `distance` the plies of
// a mate at once (0) or of the best capture or promotion.
uint8_t dtm_initial_state(Solver &solver, int side, uint64_t index, uint16_t &distance) {
  BbMen men;
  men_at(solver, index, men);
  BbMove moves[BB_MAX_MOVES];
  int count = bb_pseudo_moves(men, side, moves);
  bool quiet = false, converting = false;
  int best = DTM_DRAW;
  for (int m = 0; m < count; ++m) {
    if (!converts(moves[m])) {
      quiet = quiet || quiet_value(solver, men, moves[m], side) != S_ILLEGAL;
      continue;
    }
    int code = successor_value(solver, men, moves[m], side);
    if (code == DTM_NO_POSITION) continue;
    // Without its table the game is taken as saved, and the solve fails anyway.
    if (code == BB_NO_TABLE) code = DTM_DRAW;
    int mine = dtm_parent_code(code);
    if (!converting || dtm_rank(mine) > dtm_rank(best)) best = mine;
    converting = true;
  }
  distance = 0;
  if (!converting) return quiet ? S_UNKNOWN : bb_in_check(men, side) ? new_state(S_LOSS, 0) : S_DRAW;
  if (best == DTM_DRAW) return quiet ? S_SAFE : S_DRAW;
  distance = static_cast<uint16_t>(best - 1);
  solver.mark_pass(distance);
  // A winning capture makes the position safe from a loss; the passes may find a faster win.
  if (dtm_code_wins(best)) return S_SAFE;
  return quiet ? S_UNKNOWN : S_LOST_LATER;
}

// Whether every move that stays in the ending leads to a position the opponent
// wins (moves that leave it were looked at first: see S_SAFE). With distances
// only the wins of earlier passes count: settled ones, or `settling` (new in the
// last pass), not those of the pass under way.
bool all_moves_lose(const Solver &solver, const BbMen &men, int side, uint8_t settling) {
  BbMove moves[BB_MAX_MOVES];
  int count = bb_pseudo_moves(men, side, moves);
  for (int m = 0; m < count; ++m) {
    if (converts(moves[m])) continue;
    uint64_t index = quiet_successor(solver, men, moves[m]);
    if (index == BB_NO_INDEX) continue;
    uint8_t state = solver.state(side ^ 1, index);
    bool lost = solver.dtm ? state == S_WIN || state == settling : VALUE_OF[state] == S_WIN;
    if (!lost && state != S_ILLEGAL) return false;
  }
  return true;
}

// Decides the position `at` (`mover` to move) that the move `back` leads to from
// a position decided `value` in the last pass, as this pass's (`parity`);
// whether it did. With distances a position whose every move loses waits for
// the pass of a capture or promotion that loses more slowly.
bool decide_predecessor(Solver &solver, const BbMen &men, const BbMove &back, int mover, uint64_t at, uint8_t value,
                        int parity, int pass) {
  // Whichever thread decides a position first, the outcome is the same: a
  // loss needs every move to lose, and nothing this pass changes on this side.
  uint8_t state = solver.state(mover, at);
  uint16_t here = static_cast<uint16_t>(pass);
  if ((state == S_UNKNOWN || state == S_SAFE) && value == S_LOSS) {
    if (!solver.change(mover, at, state, new_state(S_WIN, parity))) return false;
    if (solver.dtm) solver.set_distance(mover, at, here);
    return true;
  }
  if (state != S_UNKNOWN || value != S_WIN) return false;
  BbMen earlier = men;
  earlier.square[back.man] = back.to;
  if (!all_moves_lose(solver, earlier, mover, new_state(S_WIN, parity ^ 1))) return false;
  if (solver.dtm && solver.distance(mover, at) > here) {
    solver.change(mover, at, S_UNKNOWN, S_LOST_LATER);
    return false;
  }
  if (!solver.change(mover, at, S_UNKNOWN, new_state(S_LOSS, parity))) return false;
  if (solver.dtm) solver.set_distance(mover, at, here);
  return true;
}

// Positions the opponent could have moved from into this newly decided one.
uint64_t visit_predecessors(Solver &solver, int side, uint64_t index, uint8_t value, int parity, int pass) {
  BbMen men;
  men_at(solver, index, men);
  int mover = side ^ 1;
  BbMove from[BB_MAX_MOVES];
  int count = bb_unmoves(men, mover, from);
  uint64_t decided = 0;
  for (int m = 0; m < count; ++m) {
    // Illegal positions before the move are marked so, and are never undecided.
    uint64_t at = quiet_successor(solver, men, from[m]);
    if (at != BB_NO_INDEX && decide_predecessor(solver, men, from[m], mover, at, value, parity, pass)) ++decided;
  }
  return decided;
}

void pack_values(void *context, int side, uint64_t first, uint8_t *out, std::size_t bytes) {
  const Solver &solver = *static_cast<const Solver *>(context);
  for (std::size_t b = 0; b < bytes; ++b) {
    uint64_t index = (first + b) * 4;
    uint8_t packed = 0;
    for (uint64_t i = 0; i < 4 && index + i < solver.positions; ++i)
      packed |= static_cast<uint8_t>(FILE_CODE[solver.value(side, index + i)] << (2 * i));
    out[b] = packed;
  }
}

struct DtmOutput {
  const Solver *solver;
  uint32_t width;
};

// A position whose value a capture attains may store any code no better than
// the capture's (the reader looks at the captures): the code before it when that
// is allowed, so that runs go on, else the capture's.
int code_to_store(const Solver &solver, int side, uint64_t index, int code, int previous) {
  BbMen men;
  men_at(solver, index, men);
  int capture = dtm_tables_capture_code(*solver.tables, men, side);
  if (capture != code) return code;
  return previous >= 0 && dtm_rank(previous) <= dtm_rank(capture) ? previous : capture;
}

void pack_codes(void *context, int side, uint64_t first, uint8_t *out, std::size_t bytes) {
  const DtmOutput &output = *static_cast<const DtmOutput *>(context);
  const Solver &solver = *output.solver;
  int previous = -1;
  for (std::size_t b = 0; b < bytes; b += output.width) {
    uint64_t index = (first + b) / output.width;
    uint8_t value = solver.value(side, index);
    int code = value == S_ILLEGAL                      ? dtm_illegal_code(output.width)
               : value == S_WIN || value == S_LOSS ? solver.distance(side, index) + 1
                                                    : DTM_DRAW;
    if (value != S_ILLEGAL) previous = code = code_to_store(solver, side, index, code, previous);
    out[b] = static_cast<uint8_t>(code);
    if (output.width == 2) out[b + 1] = static_cast<uint8_t>(code >> 8);
  }
}

// Chunks of positions a thread takes at a time: even, so that no byte of states
// is shared between two chunks.
constexpr uint64_t CHUNK = 1 << 16;

void count_values(Solver &solver, int jobs, uint64_t *count) {
  std::vector<std::array<uint64_t, 6>> counts(static_cast<std::size_t>(jobs));
  for (int side = 0; side < 2; ++side)
    bb_parallel_for(jobs, solver.positions, CHUNK, [&](int thread, uint64_t first, uint64_t end) {
      for (uint64_t i = first; i < end; ++i) ++counts[static_cast<std::size_t>(thread)][solver.value(side, i)];
    });
  for (const auto &c : counts)
    for (int v = 0; v < 6; ++v) count[v] += c[static_cast<std::size_t>(v)];
}

// The longest distances to mate of the won and of the lost positions.
void longest_distances(Solver &solver, int jobs, uint16_t &win, uint16_t &loss) {
  std::mutex lock;
  for (int side = 0; side < 2; ++side)
    bb_parallel_for(jobs, solver.positions, CHUNK, [&](int, uint64_t first, uint64_t end) {
      uint16_t chunk_win = 0, chunk_loss = 0;
      for (uint64_t i = first; i < end; ++i) {
        uint8_t value = solver.value(side, i);
        uint16_t distance = solver.distance(side, i);
        if (value == S_WIN && distance > chunk_win) chunk_win = distance;
        if (value == S_LOSS && distance > chunk_loss) chunk_loss = distance;
      }
      std::lock_guard<std::mutex> guard(lock);
      if (chunk_win > win) win = chunk_win;
      if (chunk_loss > loss) loss = chunk_loss;
    });
}

// Marks illegal positions, then the positions decided at once (mates, and
// captures or promotions into a lost position).
uint64_t first_states(Solver &solver, int jobs) {
  for (int side = 0; side < 2; ++side) {
    solver.packed[side].assign((solver.positions + 1) / 2, 0);
    if (solver.dtm) solver.plies[side].assign(solver.positions, 0);
    bb_parallel_for(jobs, solver.positions, CHUNK, [&](int, uint64_t first, uint64_t end) {
      BbMen men;
      for (uint64_t i = first; i < end; ++i)
        if (!position_at(*solver.ending, side, i, men)) solver.set(side, i, S_ILLEGAL);
    });
  }
  std::atomic<uint64_t> decided{0};
  for (int side = 0; side < 2; ++side)
    bb_parallel_for(jobs, solver.positions, CHUNK, [&](int, uint64_t first, uint64_t end) {
      uint64_t found = 0;
      for (uint64_t i = first; i < end; ++i) {
        if (solver.state(side, i) == S_ILLEGAL) continue;
        if (solver.dtm) {
          uint16_t distance = 0;
          uint8_t initial = dtm_initial_state(solver, side, i, distance);
          found += initial == new_state(S_LOSS, 0) ? 1 : 0;
          solver.set_distance(side, i, distance);
          solver.set(side, i, initial);
          continue;
        }
        uint8_t initial = initial_state(solver, side, i);
        if (initial == S_WIN || initial == S_LOSS) {
          initial = new_state(initial, 0);
          ++found;
        }
        solver.set(side, i, initial);
      }
      decided += found;
    });
  return decided;
}

// Distance to mate: the positions whose best capture or promotion decides them
// in this pass, marked new as the pass's other decisions are.
uint64_t dtm_decide_marked(Solver &solver, int jobs, int pass) {
  if (static_cast<std::size_t>(pass) >= solver.pass_marked.size() || !solver.pass_marked[pass]) return 0;
  uint16_t here = static_cast<uint16_t>(pass);
  int parity = pass & 1;
  std::atomic<uint64_t> decided{0};
  for (int side = 0; side < 2; ++side)
    bb_parallel_for(jobs, solver.positions, CHUNK, [&](int, uint64_t first, uint64_t end) {
      uint64_t found = 0;
      for (uint64_t i = first; i < end; ++i) {
        if (solver.distance(side, i) != here) continue;
        uint8_t state = solver.state(side, i);
        if (state == S_SAFE && (here & 1) != 0) solver.set(side, i, new_state(S_WIN, parity));
        else if (state == S_LOST_LATER) solver.set(side, i, new_state(S_LOSS, parity));
        else continue;
        ++found;
      }
      decided += found;
    });
  return decided;
}

// One pass: the positions decided in the last one settle, and their
// predecessors are looked at; returns how many were decided.
uint64_t run_pass(Solver &solver, int jobs, int pass) {
  int parity = (pass - 1) & 1;
  uint8_t new_win = new_state(S_WIN, parity), new_loss = new_state(S_LOSS, parity);
  std::atomic<uint64_t> decided{0};
  for (int side = 0; side < 2; ++side) {
    const uint8_t *bytes = solver.packed[side].data();
    bb_parallel_for(jobs, solver.positions, CHUNK, [&](int, uint64_t first, uint64_t end) {
      uint64_t found = 0;
      for (uint64_t i = first; i < end; ++i) {
        // Most bytes hold nothing new: skip them whole.
        uint8_t byte = __atomic_load_n(&bytes[i >> 1], __ATOMIC_RELAXED);
        if ((i & 1) == 0 && byte < (S_NEW << 4) && (byte & 15) < S_NEW) {
          ++i;
          continue;
        }
        uint8_t state = solver.state(side, i);
        if (state != new_win && state != new_loss) continue;
        uint8_t value = VALUE_OF[state];
        solver.set(side, i, value);
        found += visit_predecessors(solver, side, i, value, parity ^ 1, pass);
      }
      decided += found;
    });
  }
  return decided;
}

}  // namespace

void bb_report_line(const BbGenerateSettings &settings, bool passing, const char *format, ...) {
  char line[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (settings.report != nullptr) settings.report(settings.context, line, passing);
  else if (!passing) std::fprintf(stderr, "%s\n", line);
}

int bb_successors(const BbEnding &ending, BbSignature *out, int capacity) {
  int count = 0;
  auto add = [&](BbSignature signature) {
    if (signature == 0) return;
    if (!bb_signature_white_strong(signature)) signature = bb_signature_swapped(signature);
    for (int i = 0; i < count; ++i)
      if (out[i] == signature) return;
    if (count < capacity) out[count++] = signature;
  };
  BbSignature signature = ending.signature;
  for (int colour = 0; colour < 2; ++colour)
    for (int kind = BB_QUEEN; kind <= BB_PAWN; ++kind) {
      if (bb_signature_count(signature, colour, kind) == 0) continue;
      add(signature - bb_signature_one(colour, kind));  // taken
      if (kind != BB_PAWN) continue;
      for (int piece = BB_QUEEN; piece <= BB_KNIGHT; ++piece) {
        BbSignature promoted = signature - bb_signature_one(colour, BB_PAWN) + bb_signature_one(colour, piece);
        add(promoted);
        for (int taken = BB_QUEEN; taken <= BB_KNIGHT; ++taken)
          if (bb_signature_count(signature, colour ^ 1, taken) > 0) add(promoted - bb_signature_one(colour ^ 1, taken));
      }
    }
  return count;
}

int dtm_needed(const BbEnding &ending, BbSignature *out, int capacity) {
  int count = bb_successors(ending, out, capacity);
  for (int i = 0; i < count; ++i) {
    BbEnding from;
    bb_ending_of(out[i], from);
    BbSignature next[64];
    int found = bb_successors(from, next, 64);
    for (int k = 0; k < found; ++k) {
      BbEnding to;
      bb_ending_of(next[k], to);
      if (to.men >= from.men || std::find(out, out + count, next[k]) != out + count) continue;
      if (count < capacity) out[count++] = next[k];
    }
  }
  return count;
}

bool bb_generate(const BbEnding &ending, const BbTables &tables, const std::string &directory,
                 const BbGenerateSettings &settings, std::string &error) {
  bb_index_init();
  int jobs = settings.jobs > 0 ? settings.jobs : 1;
  Solver solver;
  solver.ending = &ending;
  solver.tables = &tables;
  solver.positions = bb_positions(ending);
  solver.dtm = settings.dtm;
  if (solver.dtm) solver.pass_marked.assign(std::size_t{1} << 16, 0);
  auto start = Clock::now();
  auto shown = start;
  bb_report_line(settings, false, "%s: %llu positions a side", ending.name,
              static_cast<unsigned long long>(solver.positions));
  uint64_t decided = first_states(solver, jobs);
  if (!solver.missing.empty()) {
    error = std::string(ending.name) + " needs the table of " + solver.missing;
    return false;
  }
  // With distances a capture or promotion decides its position in the pass of its distance.
  bb_report_line(settings, true, "%s: pass 0: %llu decided by mates%s (%.1f s)", ending.name,
              static_cast<unsigned long long>(decided), solver.dtm ? "" : " and conversions", seconds_since(start));
  int pass = 0;
  std::size_t last_marked = solver.pass_marked.size();
  while (last_marked > 0 && !solver.pass_marked[last_marked - 1]) --last_marked;
  // With distances, a capture or promotion may decide positions passes after
  // the ending's own moves stop deciding any.
  while (decided > 0 || static_cast<std::size_t>(pass) < last_marked) {
    ++pass;
    decided = solver.dtm ? dtm_decide_marked(solver, jobs, pass) : 0;
    decided += run_pass(solver, jobs, pass);
    if (seconds_since(shown) >= 1.0 || decided == 0) {
      shown = Clock::now();
      bb_report_line(settings, true, "%s: pass %d: %llu positions decided (%.1f s)", ending.name, pass,
                  static_cast<unsigned long long>(decided), seconds_since(start));
    }
  }
  uint64_t count[6] = {};
  count_values(solver, jobs, count);
  bb_report_line(settings, false, "%s: %llu won, %llu lost, %llu drawn, %llu illegal, %d passes, %.1f s", ending.name,
              static_cast<unsigned long long>(count[S_WIN]), static_cast<unsigned long long>(count[S_LOSS]),
              static_cast<unsigned long long>(count[S_DRAW] + count[S_UNKNOWN]),
              static_cast<unsigned long long>(count[S_ILLEGAL]), pass, seconds_since(start));
  BbWriteSettings write{settings.version, jobs, pack_values, &solver};
  if (!bb_file_write(directory, ending, write, error)) return false;
  if (!solver.dtm) return true;
  uint16_t longest_win = 0, longest_loss = 0;
  longest_distances(solver, jobs, longest_win, longest_loss);
  bb_report_line(settings, false, "%s: longest win %d plies (mate in %d), longest loss %d plies", ending.name,
              longest_win, (longest_win + 1) / 2, longest_loss);
  DtmOutput output{&solver, longest_win + 1u < DTM_ILLEGAL_1 && longest_loss + 1u < DTM_ILLEGAL_1 ? 1u : 2u};
  BbWriteSettings codes{BB_FILE_BLOCKS, jobs, pack_codes, &output, output.width};
  return bb_file_write(directory, ending, codes, error);
}

namespace {

// How one index of a table checks out.
enum Check { CHECK_RIGHT, CHECK_WRONG, CHECK_SKIPPED, CHECK_STOPPED };

// Checks every index of both sides on `jobs` threads and counts the right and
// the wrong ones; a chunk ends at CHECK_STOPPED.
template <typename CheckOne>
void check_indexes(uint64_t positions, int jobs, uint64_t &passed, uint64_t &failed, const CheckOne &check_one) {
  std::atomic<uint64_t> right{0}, wrong{0};
  for (int side = 0; side < 2; ++side)
    bb_parallel_for(jobs, positions, CHUNK, [&](int, uint64_t first, uint64_t end) {
      uint64_t chunk_right = 0, chunk_wrong = 0;
      for (uint64_t i = first; i < end; ++i) {
        Check check = check_one(side, i);
        if (check == CHECK_STOPPED) break;
        chunk_right += check == CHECK_RIGHT ? 1 : 0;
        chunk_wrong += check == CHECK_WRONG ? 1 : 0;
      }
      right += chunk_right;
      wrong += chunk_wrong;
    });
  passed += right;
  failed += wrong;
}

}  // namespace

bool bb_verify(const BbTable &table, const BbTables &tables, int jobs, uint64_t &passed, uint64_t &failed,
               std::string &error) {
  bb_index_init();
  const BbEnding &ending = table.ending;
  std::mutex lock;
  check_indexes(bb_positions(ending), jobs, passed, failed, [&](int side, uint64_t i) {
    int stored = bb_value_in(table.values[side], i);
    BbMen men;
    int expected = BB_ILLEGAL;
    if (position_at(ending, side, i, men)) {
      BbMove moves[BB_MAX_MOVES];
      int count = bb_moves(men, side, moves);
      expected = count == 0 && !bb_in_check(men, side) ? BB_DRAW : BB_LOSS;
      for (int m = 0; m < count && expected != BB_WIN; ++m) {
        int value;
        BbMen after;
        if (!converts(moves[m])) {
          // Still this ending, its men in the table's order: read the table itself.
          uint8_t squares[BB_MAX_MEN];
          for (int j = 0; j < men.count; ++j) squares[j] = men.square[j];
          squares[moves[m].man] = moves[m].to;
          value = bb_value_in(table.values[side ^ 1], bb_index(ending, squares));
          if (value == BB_LOSS) expected = BB_WIN;
          else if (value != BB_WIN) expected = BB_DRAW;
          continue;
        }
        bb_play(men, moves[m], after);
        value = bb_tables_value(tables, after, side ^ 1);
        if (value == BB_NO_TABLE) {
          BbEnding needed;
          bb_ending_of(bb_signature_of(after), needed);
          std::lock_guard<std::mutex> guard(lock);
          error = std::string(ending.name) + " needs the table of " + needed.name;
          return CHECK_STOPPED;
        }
        if (value == BB_LOSS) expected = BB_WIN;
        else if (value != BB_WIN) expected = BB_DRAW;
      }
    } else if (table.version == BB_FILE_BLOCKS) {
      expected = stored;  // illegal positions are not stored
    }
    return stored == expected ? CHECK_RIGHT : CHECK_WRONG;
  });
  return error.empty();
}

namespace {

// The code a position must have by its legal moves, read from the tables (the
// ending's own among them); BB_NO_TABLE when a table is missing, `missing` the
// ending without one.
int dtm_expected_code(const BbTables &tables, const BbMen &men, int side, BbEnding &missing) {
  BbMove moves[BB_MAX_MOVES];
  int count = bb_moves(men, side, moves);
  if (count == 0) return bb_in_check(men, side) ? DTM_MATED : DTM_DRAW;
  int best = 0;
  for (int m = 0; m < count; ++m) {
    BbMen after;
    bb_play(men, moves[m], after);
    int child = dtm_tables_code(tables, after, side ^ 1);
    if (child < 0) {
      bb_ending_of(bb_signature_of(after), missing);
      return BB_NO_TABLE;
    }
    int mine = dtm_parent_code(child);
    if (m == 0 || dtm_rank(mine) > dtm_rank(best)) best = mine;
  }
  return best;
}

// The win, draw or loss a code stands for, as a bitbase stores it.
int dtm_value_of(int code) {
  return code == DTM_DRAW ? BB_DRAW : dtm_code_wins(code) ? BB_WIN : BB_LOSS;
}

}  // namespace

bool dtm_verify(const BbTable &table, const BbTables &tables, const BbTable *bitbase, int jobs, uint64_t &passed,
                uint64_t &failed, std::string &error) {
  bb_index_init();
  const BbEnding &ending = table.ending;
  std::mutex lock;
  check_indexes(bb_positions(ending), jobs, passed, failed, [&](int side, uint64_t i) {
    BbMen men;
    // Indexes of no position hold whatever compresses best.
    if (!position_at(ending, side, i, men)) return CHECK_SKIPPED;
    // What the reader answers: the stored code, or a capture's where that is better.
    int stored = dtm_tables_code(tables, men, side);
    BbEnding missing;
    int expected = dtm_expected_code(tables, men, side, missing);
    if (expected == BB_NO_TABLE) {
      std::lock_guard<std::mutex> guard(lock);
      error = std::string(ending.name) + " needs the table of " + missing.name;
      return CHECK_STOPPED;
    }
    bool sound = stored == expected;
    if (bitbase != nullptr) sound = sound && bb_value_in(bitbase->values[side], i) == dtm_value_of(stored);
    return sound ? CHECK_RIGHT : CHECK_WRONG;
  });
  return error.empty();
}
