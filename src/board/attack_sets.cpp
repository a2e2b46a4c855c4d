// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/attack_sets.h"

namespace {

// The two directions of each line, as ray directions (DIRECTION_BY_STEP order).
constexpr int LINE_DIRECTIONS[4][2] = {{3, 4}, {1, 6}, {0, 7}, {2, 5}};

// Squares reached from `square` along one ray up to and with its first man of `men`.
constexpr uint64_t ray_reach(int direction, int square, uint64_t men) {
  uint64_t reach = 0;
  uint64_t line = RAYS.squares[direction][square];
  bool up = direction >= 4;
  while (line != 0) {
    int next = up ? __builtin_ctzll(line) : 63 - __builtin_clzll(line);
    reach |= uint64_t{1} << next;
    if ((men >> next) & 1) break;
    line &= ~(uint64_t{1} << next);
  }
  return reach;
}

// A ray without its last square, which lies on the edge.
constexpr uint64_t ray_inner(int direction, int square) {
  uint64_t line = RAYS.squares[direction][square];
  if (line == 0) return 0;
  int last = direction >= 4 ? 63 - __builtin_clzll(line) : __builtin_ctzll(line);
  return line & ~(uint64_t{1} << last);
}

template <int LINE>
constexpr void fill_line(LineTables &t, int square) {
  int a = LINE_DIRECTIONS[LINE][0], b = LINE_DIRECTIONS[LINE][1];
  uint64_t inner = ray_inner(a, square) | ray_inner(b, square);
  t.inner[LINE][square] = inner;
  // Every subset of the inner squares, by the carry-rippler walk.
  uint64_t men = 0;
  do {
    t.attacks[LINE][square][line_index<LINE>(men, square)] = ray_reach(a, square, men) | ray_reach(b, square, men);
    men = (men - inner) & inner;
  } while (men != 0);
}

constexpr LineTables build_line_tables() {
  LineTables t{};
  for (int square = 0; square < 64; ++square) {
    fill_line<LINE_RANK>(t, square);
    fill_line<LINE_FILE>(t, square);
    fill_line<LINE_DIAGONAL>(t, square);
    fill_line<LINE_ANTIDIAGONAL>(t, square);
  }
  return t;
}

}  // namespace

constexpr LineTables LINE_TABLES = build_line_tables();
