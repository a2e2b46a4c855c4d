// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/tables/index.h"

namespace {

// Kings apart, with White's king in the triangle: 339 pairs have it off the long diagonal and 123
// on it, where Black's king may not stand above.
constexpr int PAWNLESS_PAIRS = 462;
// Half of the 3612 ordered placements of two kings apart, as White's king keeps to files a to d.
constexpr int PAWN_PAIRS = 1806;

int16_t pawnless_pair[64][64];  // -1: not a stored pair
int16_t pawn_pair[64][64];
uint8_t pawnless_kings[PAWNLESS_PAIRS][2];
uint8_t pawn_kings[PAWN_PAIRS][2];
// Board turn that brings White's king into a1-d1-d4 (bit 0 files, bit 1 ranks,
// bit 2 the long diagonal, in that order).
uint8_t king_turn[64];
uint8_t turned[8][64];
uint64_t binomial[65][4];
// Squares of the 2- and 3-subsets of 0..63 by colexicographic rank.
uint8_t pair_of_rank[2016][2];
uint8_t triple_of_rank[41664][3];
bool ready = false;

// The flips must come before the diagonal swap, as king_turn is worked out in that order: under
// turn 7, h7 (55) goes to 48, then 8, then 1, which is b1.
int turn_square(int turn, int square) {
  if (turn & 1) square ^= 7;
  if (turn & 2) square ^= 56;
  if (turn & 4) square = ((square & 7) << 3) | (square >> 3);
  return square;
}

bool apart(int a, int b) { return bb_distance(a, b) > 1; }
bool on_diagonal(int square) { return bb_file(square) == bb_rank(square); }
bool above_diagonal(int square) { return bb_rank(square) > bb_file(square); }

void build_king_pairs() {
  int count = 0;
  for (int wk = 0; wk < 64; ++wk)
    for (int bk = 0; bk < 64; ++bk) {
      pawnless_pair[wk][bk] = -1;
      // Swapping files and ranks leaves a White king on the diagonal where it is, so a Black king
      // above the diagonal would only repeat a pair stored below it.
      bool stored = bb_file(wk) <= 3 && bb_rank(wk) <= bb_file(wk) && apart(wk, bk) &&
                    !(on_diagonal(wk) && above_diagonal(bk));
      if (!stored) continue;
      pawnless_kings[count][0] = static_cast<uint8_t>(wk);
      pawnless_kings[count][1] = static_cast<uint8_t>(bk);
      // The loop order fixes each pair's number, the leading digit of every index, so another
      // order would make existing files read wrongly.
      pawnless_pair[wk][bk] = static_cast<int16_t>(count++);
    }
  count = 0;
  for (int wk = 0; wk < 64; ++wk)
    for (int bk = 0; bk < 64; ++bk) {
      pawn_pair[wk][bk] = -1;
      if (bb_file(wk) > 3 || !apart(wk, bk)) continue;
      pawn_kings[count][0] = static_cast<uint8_t>(wk);
      pawn_kings[count][1] = static_cast<uint8_t>(bk);
      pawn_pair[wk][bk] = static_cast<int16_t>(count++);
    }
}

// Fills Pascal's triangle first, since the ranks are sums of its entries: the subset {1, 2, 3} has
// rank C(1,1) + C(2,2) + C(3,3) = 3. The arrays filled here undo that sum for bb_decode.
void build_subsets() {
  for (int n = 0; n <= 64; ++n) {
    binomial[n][0] = 1;
    for (int k = 1; k < 4; ++k) binomial[n][k] = n == 0 ? 0 : binomial[n - 1][k - 1] + binomial[n - 1][k];
  }
  for (int b = 1; b < 64; ++b)
    for (int a = 0; a < b; ++a) {
      uint64_t rank = binomial[a][1] + binomial[b][2];
      pair_of_rank[rank][0] = static_cast<uint8_t>(a);
      pair_of_rank[rank][1] = static_cast<uint8_t>(b);
      for (int c = b + 1; c < 64; ++c) {
        uint64_t triple = rank + binomial[c][3];
        triple_of_rank[triple][0] = static_cast<uint8_t>(a);
        triple_of_rank[triple][1] = static_cast<uint8_t>(b);
        triple_of_rank[triple][2] = static_cast<uint8_t>(c);
      }
    }
}

// The groups' part of the index.
uint64_t groups_index(const BbEnding &ending, const uint8_t *squares) {
  uint64_t index = 0;
  for (int g = 0; g < ending.groups; ++g) {
    const BbGroup &group = ending.group[g];
    int offset = group.kind == BB_PAWN ? 8 : 0;
    int cell[3];
    for (int i = 0; i < group.count; ++i) {
      // Insertion into sorted order: at most three men.
      int c = squares[group.first + i] - offset;
      int j = i;
      for (; j > 0 && cell[j - 1] > c; --j) cell[j] = cell[j - 1];
      cell[j] = c;
    }
    uint64_t rank = 0;
    // Needs distinct cells in ascending order, hence the sort: men on cells 3 and 1 become 1, 3
    // and rank C(1,1) + C(3,2) = 4.
    for (int i = 0; i < group.count; ++i) rank += binomial[cell[i]][i + 1];
    index = index * group.size + rank;
  }
  return index;
}

}  // namespace

// The index functions read these tables without checking `ready`, so this must have run before
// bb_index or bb_decode is called.
void bb_index_init() {
  if (ready) return;
  bb_board_init();
  for (int turn = 0; turn < 8; ++turn)
    for (int square = 0; square < 64; ++square) turned[turn][square] = static_cast<uint8_t>(turn_square(turn, square));
  for (int square = 0; square < 64; ++square) {
    // The flips are chosen first, and the swap is added only if the flipped king still lies above
    // the diagonal: a2 needs no flip, gets turn 4 and lands on b1.
    int turn = (bb_file(square) > 3 ? 1 : 0) | (bb_rank(square) > 3 ? 2 : 0);
    if (above_diagonal(turn_square(turn, square))) turn |= 4;
    king_turn[square] = static_cast<uint8_t>(turn);
  }
  build_king_pairs();
  build_subsets();
  ready = true;
}

int bb_king_pairs(bool pawns) { return pawns ? PAWN_PAIRS : PAWNLESS_PAIRS; }

uint64_t bb_positions(const BbEnding &ending) {
  return static_cast<uint64_t>(bb_king_pairs(ending.pawns)) * ending.groups_size;
}

uint64_t bb_index(const BbEnding &ending, const uint8_t *squares) {
  uint8_t board[BB_MAX_MEN];
  int men = ending.men;
  if (ending.pawns) {
    // Pawns have a direction, so only the left-right mirror keeps the position equivalent.
    int turn = bb_file(squares[0]) > 3 ? 1 : 0;
    for (int i = 0; i < men; ++i) board[i] = turned[turn][squares[i]];
    int pair = pawn_pair[board[0]][board[1]];
    if (pair < 0) return BB_NO_INDEX;
    return static_cast<uint64_t>(pair) * ending.groups_size + groups_index(ending, board);
  }
  int turn = king_turn[squares[0]];
  for (int i = 0; i < men; ++i) board[i] = turned[turn][squares[i]];
  // king_turn looks at White's king alone; this swap keeps that king in place and brings Black's
  // below the diagonal, where pawnless_pair has an entry.
  if (on_diagonal(board[0]) && above_diagonal(board[1]))
    for (int i = 0; i < men; ++i) board[i] = turned[4][board[i]];
  int pair = pawnless_pair[board[0]][board[1]];
  if (pair < 0) return BB_NO_INDEX;
  uint64_t rest = groups_index(ending, board);
  // The swap moves neither king here, so both images share the pair and only the groups can tell
  // them apart; taking the smaller gives both one index.
  if (on_diagonal(board[0]) && on_diagonal(board[1])) {
    for (int i = 0; i < men; ++i) board[i] = turned[4][board[i]];
    uint64_t mirrored = groups_index(ending, board);
    if (mirrored < rest) rest = mirrored;
  }
  return static_cast<uint64_t>(pair) * ending.groups_size + rest;
}

bool bb_decode(const BbEnding &ending, uint64_t index, uint8_t *squares) {
  // Every table of up to five men has fewer than 2^32 positions a side.
  if (index >= bb_positions(ending)) return false;
  // The range check above keeps `pair` inside the king tables.
  uint32_t pair = static_cast<uint32_t>(index) / ending.groups_size;
  uint32_t rest = static_cast<uint32_t>(index) % ending.groups_size;
  const uint8_t *kings = ending.pawns ? pawn_kings[pair] : pawnless_kings[pair];
  squares[0] = kings[0];
  squares[1] = kings[1];
  // Runs backwards because the last group is the fastest digit. Men of a group come out in
  // ascending order, whatever order bb_index was given.
  for (int g = ending.groups - 1; g >= 0; --g) {
    const BbGroup &group = ending.group[g];
    uint32_t rank = rest % group.size;
    rest /= group.size;
    int offset = group.kind == BB_PAWN ? 8 : 0;
    uint8_t *out = squares + group.first;
    if (group.count == 1) {
      out[0] = static_cast<uint8_t>(rank + offset);
    } else if (group.count == 2) {
      out[0] = static_cast<uint8_t>(pair_of_rank[rank][0] + offset);
      out[1] = static_cast<uint8_t>(pair_of_rank[rank][1] + offset);
    } else {
      for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(triple_of_rank[rank][i] + offset);
    }
  }
  return true;
}
