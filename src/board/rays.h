// SPDX-License-Identifier: GPL-3.0-or-later
// The eight lines a slider sees from each square, as sets of squares (bit
// `square` of a 64-bit word, square = 8 * rank + file). With the board's
// occupancy they answer "the first man on this line" and "is the line between
// these two squares empty" in a few instructions instead of a walk over the
// empty cells, whose varying length the processor mispredicts.
#pragma once

#include <cstdint>

// Line directions 0..7 by the mailbox unit step they follow (step + 17):
// -17, -16, -15, -1, 1, 15, 16, 17 in that order.
inline constexpr int8_t DIRECTION_BY_STEP[35] = {
    0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3,  // -17 .. -1
    0,                                                   // 0
    4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 6, 7,  // 1 .. 17
};

constexpr int ray_direction(int step) { return DIRECTION_BY_STEP[step + 17]; }

struct RayTables {
  uint64_t squares[8][64];    // the squares on the line up to the edge
  int8_t length[8][64];       // how many there are
  uint64_t between[64][64];   // the squares strictly between two squares of one line, else none
};

constexpr RayTables build_rays() {
  constexpr int FILE_STEP[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
  constexpr int RANK_STEP[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  RayTables t{};
  for (int d = 0; d < 8; ++d) {
    for (int square = 0; square < 64; ++square) {
      uint64_t passed = 0;
      int file = square % 8 + FILE_STEP[d];
      int rank = square / 8 + RANK_STEP[d];
      for (; file >= 0 && file < 8 && rank >= 0 && rank < 8; file += FILE_STEP[d], rank += RANK_STEP[d]) {
        int reached = 8 * rank + file;
        t.between[square][reached] = passed;
        passed |= uint64_t{1} << reached;
        ++t.length[d][square];
      }
      t.squares[d][square] = passed;
    }
  }
  return t;
}

inline constexpr RayTables RAYS = build_rays();

inline int ray_length(int step, int square) { return RAYS.length[ray_direction(step)][square]; }

// The nearest of `men`, all on the line from one square along `step`, as a
// square; -1 when there are none. Lines that go up the board meet their
// nearest man at the lowest bit, lines that go down at the highest.
inline int ray_nearest(uint64_t men, int step) {
  if (men == 0) return -1;
  return step > 0 ? __builtin_ctzll(men) : 63 - __builtin_clzll(men);
}

// The nearest man from `square` along a unit step, as a square; -1 when the
// line is empty to the edge. The template serves steps that are constants.
template <int STEP>
inline int ray_first_man(uint64_t occupied, int square) {
  return ray_nearest(RAYS.squares[ray_direction(STEP)][square] & occupied, STEP);
}

inline int ray_first_man(uint64_t occupied, int square, int step) {
  return ray_nearest(RAYS.squares[ray_direction(step)][square] & occupied, step);
}

// True when no man stands strictly between two squares; also for squares on
// no common line or next to each other, where nothing is between.
inline bool ray_clear_between(uint64_t occupied, int a, int b) { return (RAYS.between[a][b] & occupied) == 0; }
