// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/geometry.h"

#include <cstdlib>

// Builds the lookup tables that turn questions about squares, steps and attacks into array reads.
// Cells are numbered 16 to a row with a four-cell border, so a1 is 68, h8 is 187, and a given step
// is the same difference wherever it starts. The init functions fill shared global arrays and have
// an order: square_tables_init and distance_table_init must run before attack_tables_init, whose
// last stage reads cell_to_index64 and king_distance. That stage condenses ray walks into short
// approach lists, first by offset and then by pair of squares.
const int index64_to_cell[64] = {
    68,  69,  70,  71,  72,  73,  74,  75,  84,  85,  86,  87,  88,  89,  90,  91,
    100, 101, 102, 103, 104, 105, 106, 107, 116, 117, 118, 119, 120, 121, 122, 123,
    132, 133, 134, 135, 136, 137, 138, 139, 148, 149, 150, 151, 152, 153, 154, 155,
    164, 165, 166, 167, 168, 169, 170, 171, 180, 181, 182, 183, 184, 185, 186, 187,
};
// Step lists end in 0, which is no real step. From a board cell (68..187) the longest step, 33,
// lands within 35..220, so a 256-entry cell array can be indexed before testing for the edge.
const int knight_steps[9] = {-33, -31, -18, -14, 14, 18, 31, 33, 0};
const int bishop_steps[5] = {-17, -15, 15, 17, 0};
const int rook_steps[5] = {-16, -1, 1, 16, 0};
const int queen_steps[9] = {-17, -16, -15, -1, 1, 15, 16, 17, 0};
const int pawn_of_colour[2] = {PIECE_WHITE_PAWN, PIECE_BLACK_PAWN};
const int pawn_push[2] = {16, -16};
// XORed into a row number: 15 mirrors Black's rows (4 becomes 11, 10 becomes 5), so both colours
// count ranks from their own side.
const int rank_flip[2] = {0, 15};
const int promotion_kind[4] = {KIND_KNIGHT, KIND_BISHOP, KIND_ROOK, KIND_QUEEN};

int cell_to_index64[256];
unsigned char cell_is_back_rank[256];
int piece_kind12[256];
int piece_kind6[256];
const int *piece_steps[256];
int piece_slot4[256];

int reach_kinds_table[239];
int reach_step_table[239];
int line_step_table[239];
int king_distance_table[239];
int unit_line_kinds_table[35];

int approach_steps[4][256][4];
int approach_count[4][256];
uint64_t approach_squares[4][64][64];

int line_bit[16];
int lines_below[16];
int lines_upto[16];
int lines_above[16];
int lines_from[16];
int lines_next1[16];
int lines_next2[16];
int lines_next3[16];
int mask_lowest_line[256];
int mask_highest_line[256];
int mask_count[256];
int mask_reversed[256];

// The twelve piece codes in 12-kind index order.
static const int piece_codes[12] = {
    PIECE_WHITE_PAWN,   PIECE_BLACK_PAWN,   PIECE_WHITE_KNIGHT, PIECE_BLACK_KNIGHT,
    PIECE_WHITE_BISHOP, PIECE_BLACK_BISHOP, PIECE_WHITE_ROOK,   PIECE_BLACK_ROOK,
    PIECE_WHITE_QUEEN,  PIECE_BLACK_QUEEN,  PIECE_WHITE_KING,   PIECE_BLACK_KING,
};

// Border cells keep index -1, so a lookup there must be tested before it is used as a shift or an
// array index.
void square_tables_init() {
  for (int c = 0; c < 256; ++c) {
    cell_to_index64[c] = -1;
    cell_is_back_rank[c] = 0;
  }
  for (int s = 0; s < 64; ++s) {
    int c = index64_to_cell[s];
    cell_to_index64[c] = s;
    if (cell_row(c) == 4 || cell_row(c) == 11) cell_is_back_rank[c] = 1;
  }
}

void piece_tables_init() {
  for (int p = 0; p < 256; ++p) {
    piece_kind12[p] = -1;
    piece_kind6[p] = -1;
    piece_steps[p] = nullptr;
  }
  for (int i = 0; i < 12; ++i) {
    int p = piece_codes[i];
    piece_kind12[p] = i;
    // Codes alternate white and black, so bit 0 of the 12-kind index is the colour and the shift
    // drops it: black rook 7 becomes kind 3.
    piece_kind6[p] = i >> 1;
    switch (kind_of(p)) {
      case KIND_KNIGHT: piece_steps[p] = knight_steps; break;
      case KIND_BISHOP: piece_steps[p] = bishop_steps; break;
      case KIND_ROOK: piece_steps[p] = rook_steps; break;
      case KIND_QUEEN:
      case KIND_KING: piece_steps[p] = queen_steps; break;
      // Pawns keep a null step list, since their moves depend on colour; callers must not walk it.
      default: break;
    }
  }
}

// Indices off the board give 0 in the line tables. For i = 6 the bit is 4, below is 3, upto 7,
// above 248 and from 252.
void line_tables_init() {
  for (int i = 0; i < 16; ++i) line_bit[i] = (i >= 4 && i <= 11) ? 1 << (i - 4) : 0;
  for (int i = 0; i < 16; ++i) {
    bool on = i >= 4 && i <= 11;
    lines_below[i] = on ? line_bit[i] - 1 : 0;
    lines_upto[i] = on ? (line_bit[i] | lines_below[i]) : 0;
    lines_above[i] = on ? (lines_upto[i] ^ 255) : 0;
    lines_from[i] = on ? (lines_above[i] | line_bit[i]) : 0;
    int next1 = i + 1 < 16 ? line_bit[i + 1] : 0;
    int next2 = i + 2 < 16 ? line_bit[i + 2] : 0;
    int next3 = i + 3 < 16 ? line_bit[i + 3] : 0;
    lines_next1[i] = on ? next1 : 0;
    lines_next2[i] = on ? (next1 | next2) : 0;
    lines_next3[i] = on ? (next1 | next2 | next3) : 0;
  }
  for (int m = 0; m < 256; ++m) {
    // These starting values stay for an empty mask, giving lowest 11 and highest 4. Mask 18 (bits
    // 1 and 4) gives lowest 5, highest 8, count 2 and reversed 72.
    int lowest = 11, highest = 4, count = 0, reversed = 0;
    for (int k = 7; k >= 0; --k) {
      if (m & (1 << k)) lowest = k + 4;
    }
    for (int k = 0; k < 8; ++k) {
      if (!(m & (1 << k))) continue;
      highest = k + 4;
      ++count;
      reversed |= 1 << (7 - k);
    }
    mask_lowest_line[m] = lowest;
    mask_highest_line[m] = highest;
    mask_count[m] = count;
    mask_reversed[m] = reversed;
  }
}

void distance_table_init() {
  // -1 marks offsets that no two board cells can have, such as 8.
  for (int i = 0; i < 239; ++i) king_distance_table[i] = -1;
  for (int dr = -7; dr <= 7; ++dr) {
    for (int df = -7; df <= 7; ++df) {
      int adr = std::abs(dr), adf = std::abs(df);
      king_distance_table[(dr + 7) * 16 + (df + 7)] = adr > adf ? adr : adf;
    }
  }
}

static void mark_slides(const int *steps, int kind) {
  for (const int *d = steps; *d != 0; ++d) {
    for (int k = 1; k <= 7; ++k) {
      // Bishop and rook rays never share an offset within seven steps, so the step stored for an
      // offset is unambiguous. A queen's code holds both line bits and therefore matches either
      // kind of ray.
      reach_kinds[k * *d] |= kind;
      reach_step[k * *d] = *d;
      line_step[k * *d] = *d;
    }
  }
}

// Adds vector v to the approach list of (slot, j) unless present or full.
static void approach_offer(int slot, int j, int v) {
  int *list = approach_steps[slot][j + 119];
  int &count = approach_count[slot][j + 119];
  for (int i = 0; i < count; ++i) {
    if (list[i] == v) return;
  }
  // A third distinct vector is dropped, so the order in which callers offer them decides which two
  // stay.
  if (count < 2) list[count++] = v;
}

static void approach_lists_build() {
  static const int *const slot_steps[4] = {knight_steps, bishop_steps, rook_steps, queen_steps};
  for (int slot = 0; slot < 4; ++slot) {
    for (int j = 0; j < 256; ++j) {
      approach_count[slot][j] = 0;
      for (int i = 0; i < 4; ++i) approach_steps[slot][j][i] = 0;
    }
  }
  for (int t = 0; t < 256; ++t) {
    if (!cell_on_board(t)) continue;
    for (int x = 0; x < 256; ++x) {
      if (!cell_on_board(x)) continue;
      int j = t - x;
      // For a man on x and a king on t, a knight vector is kept when it ends next to the king.
      for (const int *e = knight_steps; *e != 0; ++e) {
        if (cell_on_board(x + *e) && king_distance[t - (x + *e)] == 1) approach_offer(0, j, *e);
      }
      for (int slot = 1; slot < 4; ++slot) {
        for (const int *d = slot_steps[slot]; *d != 0; ++d) {
          // Walks an empty-board ray and keeps its first cell next to the king. A rook on a1 with
          // the king on e2 has offset 20 and stops at d1, vector 3.
          for (int y = x + *d; cell_on_board(y); y += *d) {
            if (king_distance[t - y] == 1) {
              approach_offer(slot, j, y - x);
              break;
            }
          }
        }
      }
    }
  }
  for (int slot = 0; slot < 4; ++slot) {
    for (int j = 0; j < 256; ++j) approach_steps[slot][j][approach_count[slot][j]] = 0;
  }
  for (int slot = 0; slot < 4; ++slot) {
    for (int from = 0; from < 64; ++from) {
      for (int king = 0; king < 64; ++king) {
        int x = index64_to_cell[from];
        uint64_t ends = 0;
        for (const int *v = approach_steps[slot][index64_to_cell[king] - x + 119]; *v != 0; ++v) {
          // Lists are shared by all pairs with the same offset, so a vector found from one cell
          // may leave the board from another and must be tested again here.
          if (cell_on_board(x + *v)) ends |= uint64_t{1} << cell_to_index64[x + *v];
        }
        approach_squares[slot][from][king] = ends;
      }
    }
  }
}

void attack_tables_init() {
  for (int i = 0; i < 239; ++i) {
    reach_kinds_table[i] = 0;
    reach_step_table[i] = 0;
    line_step_table[i] = 0;
  }
  // Pawn entries cover captures alone; a straight push does not attack. The sign differs by colour
  // because offsets run from the man to its target.
  reach_kinds[15] |= KIND_WHITE_PAWN;
  reach_kinds[17] |= KIND_WHITE_PAWN;
  reach_kinds[-17] |= KIND_BLACK_PAWN;
  reach_kinds[-15] |= KIND_BLACK_PAWN;
  for (const int *e = knight_steps; *e != 0; ++e) {
    reach_kinds[*e] |= KIND_KNIGHT;
    // line_step stays 0 at knight offsets, which tells a jump from a line that can be blocked.
    reach_step[*e] = *e;
  }
  mark_slides(bishop_steps, KIND_BISHOP);
  mark_slides(rook_steps, KIND_ROOK);
  for (const int *d = queen_steps; *d != 0; ++d) reach_kinds[*d] |= KIND_KING;

  for (int i = 0; i < 35; ++i) unit_line_kinds_table[i] = 0;
  for (const int *d = bishop_steps; *d != 0; ++d) unit_line_kinds[*d] = KIND_BISHOP;
  for (const int *d = rook_steps; *d != 0; ++d) unit_line_kinds[*d] = KIND_ROOK;

  // Pawns, kings and codes that are no man keep slot -1, so test the slot before indexing the
  // approach tables.
  for (int p = 0; p < 256; ++p) piece_slot4[p] = -1;
  static const int slot_kinds[4] = {KIND_KNIGHT, KIND_BISHOP, KIND_ROOK, KIND_QUEEN};
  for (int slot = 0; slot < 4; ++slot) {
    piece_slot4[slot_kinds[slot] | CBIT_WHITE] = slot;
    piece_slot4[slot_kinds[slot] | CBIT_BLACK] = slot;
  }
  approach_lists_build();
}
