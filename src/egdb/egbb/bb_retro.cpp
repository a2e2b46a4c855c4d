// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/egbb/bb_retro.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "egdb/egbb/bb_index.h"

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

// The value of each state: S_UNKNOWN, S_DRAW, S_ILLEGAL, S_WIN or S_LOSS.
constexpr uint8_t VALUE_OF[16] = {S_UNKNOWN, S_UNKNOWN, S_DRAW, S_ILLEGAL, S_WIN, S_LOSS, S_WIN, S_LOSS,
                                  S_WIN,     S_LOSS,    S_DRAW, S_DRAW,    S_DRAW, S_DRAW, S_DRAW, S_DRAW};
constexpr uint8_t FILE_CODE[6] = {BB_DRAW, BB_DRAW, BB_DRAW, BB_ILLEGAL, BB_WIN, BB_LOSS};

struct Solver {
  const BbEnding *ending;
  const BbTables *tables;
  uint64_t positions;
  std::vector<uint8_t> packed[2];
  std::string missing;  // a successor without a table

  uint8_t state(int side, uint64_t index) const { return (packed[side][index >> 1] >> (4 * (index & 1))) & 15; }
  uint8_t value(int side, uint64_t index) const { return VALUE_OF[state(side, index)]; }
  void set(int side, uint64_t index, uint8_t state) {
    uint8_t &byte = packed[side][index >> 1];
    int shift = 4 * static_cast<int>(index & 1);
    byte = static_cast<uint8_t>((byte & ~(15 << shift)) | (state << shift));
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

bool converts(const BbMove &move) { return move.captured >= 0 || move.promotion != 0; }

int successor_value(Solver &solver, const BbMen &men, const BbMove &move, int side) {
  BbMen after;
  bb_play(men, move, after);
  int value = bb_tables_value(*solver.tables, after, side ^ 1);
  if (value == BB_NO_TABLE && solver.missing.empty()) {
    BbEnding needed;
    bb_ending_of(bb_signature_of(after), needed);
    solver.missing = needed.name;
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
  uint8_t squares[BB_MAX_MEN];
  bb_decode(*solver.ending, index, squares);
  bb_ending_men(*solver.ending, squares, men);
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

// Whether every move that stays in the ending leads to a position the opponent
// wins (moves that leave it were looked at first: see S_SAFE).
bool all_moves_lose(const Solver &solver, const BbMen &men, int side) {
  BbMove moves[BB_MAX_MOVES];
  int count = bb_pseudo_moves(men, side, moves);
  for (int m = 0; m < count; ++m) {
    if (converts(moves[m])) continue;
    uint8_t value = quiet_value(solver, men, moves[m], side);
    if (value != S_WIN && value != S_ILLEGAL) return false;
  }
  return true;
}

// Positions the opponent could have moved from into this newly decided one.
uint64_t visit_predecessors(Solver &solver, int side, uint64_t index, uint8_t value, int parity) {
  BbMen men;
  uint8_t squares[BB_MAX_MEN];
  bb_decode(*solver.ending, index, squares);
  bb_ending_men(*solver.ending, squares, men);
  int mover = side ^ 1;
  BbMove from[BB_MAX_MOVES];
  int count = bb_unmoves(men, mover, from);
  uint64_t decided = 0;
  for (int m = 0; m < count; ++m) {
    // Illegal positions before the move are marked so, and are never undecided.
    uint64_t at = quiet_successor(solver, men, from[m]);
    if (at == BB_NO_INDEX) continue;
    uint8_t state = solver.state(mover, at);
    if (state == S_UNKNOWN && value == S_LOSS) {
      solver.set(mover, at, new_state(S_WIN, parity));
      ++decided;
    } else if (state == S_UNKNOWN && value == S_WIN) {
      BbMen earlier = men;
      earlier.square[from[m].man] = from[m].to;
      if (!all_moves_lose(solver, earlier, mover)) continue;
      solver.set(mover, at, new_state(S_LOSS, parity));
      ++decided;
    } else if (state == S_SAFE && value == S_LOSS) {
      solver.set(mover, at, new_state(S_WIN, parity));
      ++decided;
    }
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

void count_values(const Solver &solver, uint64_t *count) {
  for (int side = 0; side < 2; ++side)
    for (uint64_t i = 0; i < solver.positions; ++i) ++count[solver.value(side, i)];
}

}  // namespace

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

bool bb_generate(const BbEnding &ending, const BbTables &tables, const std::string &directory, std::string &error) {
  bb_index_init();
  Solver solver;
  solver.ending = &ending;
  solver.tables = &tables;
  solver.positions = bb_positions(ending);
  auto start = Clock::now();
  auto shown = start;
  bool terminal = isatty(2);
  std::fprintf(stderr, "%s: %llu positions a side\n", ending.name, static_cast<unsigned long long>(solver.positions));
  uint64_t decided = 0;
  for (int side = 0; side < 2; ++side) {
    solver.packed[side].assign((solver.positions + 1) / 2, 0);
    BbMen men;
    for (uint64_t i = 0; i < solver.positions; ++i)
      if (!position_at(ending, side, i, men)) solver.set(side, i, S_ILLEGAL);
  }
  for (int side = 0; side < 2; ++side) {
    for (uint64_t i = 0; i < solver.positions; ++i) {
      if (solver.state(side, i) == S_ILLEGAL) continue;
      uint8_t initial = initial_state(solver, side, i);
      if (initial == S_WIN || initial == S_LOSS) {
        initial = new_state(initial, 0);
        ++decided;
      }
      solver.set(side, i, initial);
    }
  }
  if (!solver.missing.empty()) {
    error = std::string(ending.name) + " needs the table of " + solver.missing;
    return false;
  }
  std::fprintf(stderr, "%s: pass 0: %llu decided by mates and conversions (%.1f s)\n", ending.name,
               static_cast<unsigned long long>(decided), seconds_since(start));
  int pass = 0;
  while (decided > 0) {
    ++pass;
    int parity = (pass - 1) & 1;
    uint8_t new_win = new_state(S_WIN, parity), new_loss = new_state(S_LOSS, parity);
    decided = 0;
    for (int side = 0; side < 2; ++side) {
      const uint8_t *bytes = solver.packed[side].data();
      for (uint64_t i = 0; i < solver.positions; ++i) {
        // Most bytes hold nothing new: skip them whole.
        if ((i & 1) == 0 && bytes[i >> 1] < (S_NEW << 4) && (bytes[i >> 1] & 15) < S_NEW) {
          ++i;
          continue;
        }
        uint8_t state = solver.state(side, i);
        if (state != new_win && state != new_loss) continue;
        uint8_t value = VALUE_OF[state];
        solver.set(side, i, value);
        decided += visit_predecessors(solver, side, i, value, parity ^ 1);
      }
    }
    if (seconds_since(shown) >= 1.0 || decided == 0) {
      shown = Clock::now();
      std::fprintf(stderr, "%s%s: pass %d: %llu positions decided (%.1f s)%s", terminal ? "\r" : "", ending.name, pass,
                   static_cast<unsigned long long>(decided), seconds_since(start),
                   terminal ? "\033[K" : "\n");
    }
  }
  if (terminal) std::fputc('\n', stderr);
  uint64_t count[6] = {};
  count_values(solver, count);
  std::fprintf(stderr, "%s: %llu won, %llu lost, %llu drawn, %llu illegal, %d passes, %.1f s\n", ending.name,
               static_cast<unsigned long long>(count[S_WIN]), static_cast<unsigned long long>(count[S_LOSS]),
               static_cast<unsigned long long>(count[S_DRAW] + count[S_UNKNOWN]),
               static_cast<unsigned long long>(count[S_ILLEGAL]), pass, seconds_since(start));
  return bb_file_write(directory, ending, pack_values, &solver, error);
}

bool bb_verify(const BbMapped &table, const BbTables &tables, uint64_t &passed, uint64_t &failed,
               std::string &error) {
  bb_index_init();
  const BbEnding &ending = table.ending;
  uint64_t positions = bb_positions(ending);
  for (int side = 0; side < 2; ++side)
    for (uint64_t i = 0; i < positions; ++i) {
      int stored = bb_value_at(table, side, i);
      BbMen men;
      int expected = BB_ILLEGAL;
      if (position_at(ending, side, i, men)) {
        BbMove moves[BB_MAX_MOVES];
        int count = bb_moves(men, side, moves);
        expected = count == 0 && !bb_in_check(men, side) ? BB_DRAW : BB_LOSS;
        for (int m = 0; m < count && expected != BB_WIN; ++m) {
          BbMen after;
          bb_play(men, moves[m], after);
          int value = bb_tables_value(tables, after, side ^ 1);
          if (value == BB_NO_TABLE) {
            BbEnding needed;
            bb_ending_of(bb_signature_of(after), needed);
            error = std::string(ending.name) + " needs the table of " + needed.name;
            return false;
          }
          if (value == BB_LOSS) expected = BB_WIN;
          else if (value != BB_WIN) expected = BB_DRAW;
        }
      }
      if (stored == expected) ++passed;
      else ++failed;
    }
  return true;
}
