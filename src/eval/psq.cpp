// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/psq.h"

#include "core/options.h"
#include "eval/eval_cache.h"
#include "eval/eval_params.h"

namespace {

// Profiles by file a..h or rank 1..8.
constexpr int PAWN_FILE[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int KNIGHT_LINE[8] = {-4, -2, 0, 1, 1, 0, -2, -4};
constexpr int KNIGHT_RANK[8] = {-2, -1, 0, 1, 2, 3, 2, 1};
constexpr int BISHOP_LINE[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int ROOK_FILE[8] = {-2, -1, 0, 1, 1, 0, -1, -2};
constexpr int QUEEN_LINE[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int KING_LINE[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int KING_FILE[8] = {3, 4, 2, 0, 0, 2, 4, 3};
constexpr int KING_RANK[8] = {1, 0, -2, -3, -4, -5, -6, -7};

// 12-kind indexes of the White kinds.
constexpr int PAWN = 0, KNIGHT = 2, BISHOP = 4, ROOK = 6, QUEEN = 8, KING = 10;

struct SquareValue {
  int opening;
  int endgame;
};

// Pawns get an opening value only. The centre bonus covers files d and e on ranks 3 to 5: for e4,
// f = 4 and r = 3 give 1 * 5 + 20 = 25.
SquareValue pawn_value(int f, int r) {
  int centre = 0;
  if (f == 3 || f == 4) centre = (r == 2 || r == 4) ? 10 : (r == 3 ? 20 : 0);
  return {PAWN_FILE[f] * 5 + centre, 0};
}

// KNIGHT_LINE serves file and rank alike; the opening adds a rank profile and the corner penalty.
// On a8 both phases start at (-4 - 4) * 5 = -40, and the opening then takes +5 and -100 to reach
// -135.
SquareValue knight_value(int f, int r) {
  int both = (KNIGHT_LINE[f] + KNIGHT_LINE[r]) * 5;
  int corner = (r == 7 && (f == 0 || f == 7)) ? -100 : 0;
  return {both + KNIGHT_RANK[r] * 5 + corner, both};
}

SquareValue bishop_value(int f, int r) {
  int sum = BISHOP_LINE[f] + BISHOP_LINE[r];
  int opening = sum * 2 + (r == 0 ? -10 : 0) + ((f == r || f + r == 7) ? 4 : 0);
  return {opening, sum * 3};
}

SquareValue rook_value(int f, int) { return {ROOK_FILE[f] * 3, 0}; }

SquareValue queen_value(int f, int r) { return {r == 0 ? -5 : 0, (QUEEN_LINE[f] + QUEEN_LINE[r]) * 4}; }

// centre_endgame is the option's clamped value, not a weight over 256; it multiplies a profile sum
// between -6 and 2.
SquareValue king_value(int f, int r, int centre_endgame) {
  return {KING_FILE[f] * 10 + KING_RANK[r] * 10, (KING_LINE[f] + KING_LINE[r]) * centre_endgame};
}

void store(int kind, int square, SquareValue v, int weight_opening, int weight_endgame) {
  // Division truncates toward zero, so negating the result gives Black an exact mirror. White's a2
  // (8) pairs with Black's a7 (8 ^ 56 = 48).
  int opening = v.opening * weight_opening / 256;
  int endgame = v.endgame * weight_endgame / 256;
  psq_opening[kind][square] = static_cast<int16_t>(opening);
  psq_endgame[kind][square] = static_cast<int16_t>(endgame);
  // Black's kind sees the board upside down and scores for the other side.
  psq_opening[kind + 1][square ^ 56] = static_cast<int16_t>(-opening);
  psq_endgame[kind + 1][square ^ 56] = static_cast<int16_t>(-endgame);
}

}  // namespace

// The option weights are multiplied into the tables, so a change to any of the four options read
// here reaches the tables only when this runs again.
void psq_build() {
  eval_cache_forget();
  int activity = eval_percent_weight(eval_option_clamped("Piece Activity"));
  int king_safety = eval_percent_weight(eval_option_clamped("King Safety"));
  int structure = eval_percent_weight(eval_option_clamped("Pawn Structure"));
  int centre_endgame = eval_option_clamped("King Center Endgame");
  for (int square = 0; square < 64; ++square) {
    int f = square & 7;
    int r = square >> 3;
    store(PAWN, square, pawn_value(f, r), structure, structure);
    store(KNIGHT, square, knight_value(f, r), activity, activity);
    store(BISHOP, square, bishop_value(f, r), activity, activity);
    store(ROOK, square, rook_value(f, r), activity, activity);
    store(QUEEN, square, queen_value(f, r), activity, activity);
    // The king's two phases follow different options: the opening scales with King Safety, the
    // endgame with Piece Activity.
    store(KING, square, king_value(f, r, centre_endgame), king_safety, activity);
  }
}
