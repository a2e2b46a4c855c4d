// SPDX-License-Identifier: GPL-3.0-or-later
#include <climits>

#include "board/board.h"
#include "board/geometry.h"
#include "board/see.h"
#include "core/options.h"
#include "core/util.h"
#include "eval/eval_cache.h"
#include "eval/eval_params.h"
#include "eval/material.h"
#include "eval/pawns.h"

// Turns the user's option values into the parameter structs that the evaluation terms read. Four
// loaders fill one struct each from range-limited options, turn percentages into weights where 100
// % is 256, and expand a few options into tables, so the division is done once at load time. Each
// loader first makes the cached piece sums stale. The pawn and material loaders also free their
// own tables, whose entries were computed from the previous parameters.
PawnParams pawn_params;
MaterialParams material_params;
EvalParams eval_params;
DrawScoreParams draw_score_params;

namespace {

int weight_of(const char *name) { return eval_percent_weight(eval_option_clamped(name)); }

// Combination-table factors by pawn count 0..8, in tenths of the option value.
constexpr int BISHOP_KNIGHT_FACTOR[9] = {12, 12, 12, 11, 11, 10, 5, 0, -3};
constexpr int ROOK_BISHOP_FACTOR[9] = {13, 13, 13, 13, 12, 11, 10, 9, 8};
// Negative factors turn a penalty option entered as a positive number into a deduction: 10 gives
// -13 with few pawns and -8 with eight.
constexpr int QUEEN_BISHOP_FACTOR[9] = {-13, -13, -13, -13, -12, -11, -10, -9, -8};
constexpr int QUEEN_ROOK_BISHOP_FACTOR[9] = {12, 12, 12, 12, 12, 8, 4, 2, 0};
constexpr int ROOK_KNIGHT_FACTOR[9] = {0, 5, 8, 10, 12, 10, 8, 5, 0};

// Multiplies before dividing, so small option values keep their precision; the result truncates
// toward zero. With v = 15, factor 12 gives 18 and factor -3 gives -4.
void build_combo_table(int table[9], const int factor[9], const char *name) {
  int v = eval_option_clamped(name);
  for (int k = 0; k < 9; ++k) table[k] = factor[k] * v / 10;
}

struct StyleRow {
  const char *name;
  int attack;
  int storm;
  bool gambit;
};

constexpr StyleRow PLAY_STYLES[] = {
    {"Cowardly", 18, 0, false},       {"Passive", 20, 5, false},
    {"Normal", 30, 5, false},         {"Semi-Aggressive", 40, 5, false},
    {"Aggressive", 50, 5, false},     {"Very-Aggressive", 50, 10, false},
    {"Gambit", 50, 10, true},
};

// The first row whose name matches sets all three style fields, and the function returns at once.
void load_play_style() {
  const char *style = option_get("Play Style");
  for (const StyleRow &row : PLAY_STYLES) {
    if (text_same(style, row.name)) {
      eval_params.style_attack = row.attack;
      eval_params.style_storm = row.storm;
      eval_params.gambit = row.gambit;
      return;
    }
  }
  // An unknown style attacks hard and leaves the gambit switch alone.
  eval_params.style_attack = 50;
  eval_params.style_storm = 5;
}

// Tropism bonus of a knight or queen by its distance from the enemy king, before weights.
constexpr int KNIGHT_TROPISM[8] = {0, 16, 12, 7, 2, 0, 0, 0};
// Gap 0 cannot occur, since a piece and the enemy king never share a square; from gap 5 on there
// is no bonus.
constexpr int QUEEN_TROPISM[8] = {0, 14, 9, 6, 1, 0, 0, 0};

// Weighted once per load rather than once per piece and evaluation.
void build_tropism_tables() {
  for (int gap = 0; gap < 8; ++gap) {
    // Weights are in 256ths and the quotient truncates: at 50 % the weight is 128, so a knight at
    // gap 3 gets 7 * 128 / 256 = 3.
    eval_params.knight_tropism_by_gap[gap] = KNIGHT_TROPISM[gap] * eval_params.knight_tropism / 256;
    eval_params.queen_tropism_by_gap[gap] = QUEEN_TROPISM[gap] * eval_params.queen_tropism / 256;
  }
}

void build_piece_tables() {
  // Zero every code first, so that pawns, kings and codes that stand for no piece carry no attack
  // weight.
  for (int code = 0; code < 256; ++code) eval_params.attack_weight[code] = 0;
  for (int colour = 0; colour < 2; ++colour) {
    int bit = colour_bit(colour);
    eval_params.attack_weight[KIND_KNIGHT | bit] = 1;
    eval_params.attack_weight[KIND_BISHOP | bit] = 1;
    eval_params.attack_weight[KIND_ROOK | bit] = 2;
    eval_params.attack_weight[KIND_QUEEN | bit] = 4;
  }
}

// The contempt with the sign of the side to move at the root.
int root_contempt(int root_side) {
  int k = eval_option_clamped("Contempt Factor");
  // The sign makes this a value from White's view: a contempt of 20 gives 20 with White to move at
  // the root and -20 with Black.
  return root_side == COLOUR_BLACK ? -k : k;
}

}  // namespace

// Adding 50 before the division rounds a non-negative v to the nearest weight: 100 gives 256, 50
// gives 128, and 1 gives 3 rather than 2.
int eval_percent_weight(int v) { return (v * 256 + 50) / 100; }

int eval_option_clamped(const char *name) {
  int value = option_number_in_range(name);
  // The bound of 4194303 leaves room for the later multiplication by 256 in eval_percent_weight,
  // which would otherwise overflow an int.
  if (value > INT_MAX / 512) value = INT_MAX / 512;  // options without a printed range
  if (value < -INT_MAX / 512) value = -INT_MAX / 512;
  return value;
}

void eval_load_pawn_options() {
  eval_cache_forget();
  PawnParams &p = pawn_params;
  p.new_passer_eval = option_flag("New Passed Pawn Eval");
  p.structure_weight = weight_of("Pawn Structure");
  p.duo = option_flag("Pawn Duo");
  p.duo_weight_open = eval_option_clamped("Pawn Duo Weight");
  p.duo_weight_end = eval_option_clamped("Pawn Duo Weight (Endgame)");
  // Files a..g name the left-hand pawn of a duo; the file pairs are symmetric.
  const char *const open_names[4] = {"Pawn Duo File a+b or g+h", "Pawn Duo File b+c or f+g",
                                     "Pawn Duo File c+d or e+f", "Pawn Duo File d+e"};
  const char *const end_names[4] = {
      "Pawn Duo File a+b or g+h (Endgame)", "Pawn Duo File b+c or f+g (Endgame)",
      "Pawn Duo File c+d or e+f (Endgame)", "Pawn Duo File d+e (Endgame)"};
  // A duo on files a+b mirrors one on g+h, so left-hand files 0 and 6 share name 0; only d+e (file
  // 3) has a name to itself.
  constexpr int PAIR_OF_FILE[7] = {0, 1, 2, 3, 2, 1, 0};
  for (int f = 0; f < 7; ++f) {
    p.duo_file_open[f] = eval_option_clamped(open_names[PAIR_OF_FILE[f]]);
    p.duo_file_end[f] = eval_option_clamped(end_names[PAIR_OF_FILE[f]]);
  }
  // A pawn on the h file has no neighbour to its right, so it is never the left-hand pawn of a
  // duo.
  p.duo_file_open[7] = 0;
  p.duo_file_end[7] = 0;
  const char *const rank_names[6] = {"Pawn Duo Rank 2", "Pawn Duo Rank 3", "Pawn Duo Rank 4",
                                     "Pawn Duo Rank 5", "Pawn Duo Rank 6", "Pawn Duo Rank 7"};
  // Ranks 0, 1 and 8 keep this zero; the next loop fills only the ranks a pawn can stand on.
  for (int r = 0; r < 9; ++r) p.duo_rank[r] = 0;
  for (int r = 2; r <= 7; ++r) p.duo_rank[r] = eval_option_clamped(rank_names[r - 2]);
  // Pawn entries hold terms already computed with the old parameters, so they must go whenever
  // these values change.
  pawn_table_free();
}

void eval_load_material_options() {
  eval_cache_forget();
  MaterialParams &m = material_params;
  m.weight = weight_of("Material");
  m.pawn_opening = eval_option_clamped("Pawn Opening");
  m.pawn_endgame = eval_option_clamped("Pawn Endgame");
  m.knight = eval_option_clamped("Knight Value");
  m.bishop = eval_option_clamped("Bishop Value");
  m.rook = eval_option_clamped("Rook Value");
  m.queen = eval_option_clamped("Queen Value");
  m.bishop_pair_no_minors = eval_option_clamped("BISHOP PAIR VS NO MINORS");
  m.piece_combos = option_flag("Use piece combos");
  m.two_rook_penalty = eval_option_clamped("Two Rook Penalty");
  m.two_knight_penalty = eval_option_clamped("Two Knight Penalty");
  m.pawn_adjustment = option_flag("Piece Pawn Score Adjustment");
  m.pieces_over_queen = option_flag("Use Pieces over queen bonus");
  m.pieces_over_queen_bonus = eval_option_clamped("Pieces over queen bonus");
  build_combo_table(m.bishop_knight, BISHOP_KNIGHT_FACTOR, "B BETTER THAN N BONUS");
  build_combo_table(m.rook_bishop, ROOK_BISHOP_FACTOR, "RB BETTER THAN RN BONUS");
  build_combo_table(m.queen_bishop, QUEEN_BISHOP_FACTOR, "QB WORSE THAN QN PENALTY");
  build_combo_table(m.queen_rook_bishop, QUEEN_ROOK_BISHOP_FACTOR, "QRB BETTER THAN QRN BONUS");
  build_combo_table(m.rook_knight, ROOK_KNIGHT_FACTOR, "Rook over Knight endgame bonus");
  // Material entries have the old piece values and combination tables baked in; keeping them would
  // mix old and new scores.
  material_table_free();
}

void eval_load_options(int root_side) {
  eval_cache_forget();
  EvalParams &e = eval_params;
  // eval_load_pawn_options copies the same option into pawn_params. The two copies agree only if
  // both loaders run after the option changes.
  e.new_passer_eval = option_flag("New Passed Pawn Eval");
  e.fast_eval = option_flag("Use Fast Eval");
  e.king_sideline_penalty = option_flag("King Sideline Penalty");
  e.bad_bishop = option_flag("Use Bad Bishop");
  e.bad_bishop_opening = weight_of("BadBishop Opening");
  e.bad_bishop_endgame = weight_of("BadBishop Endgame");
  e.use_ppp = option_flag("Use PPP");
  e.ppp_level = eval_option_clamped("PPP Level");
  e.start_max_pp = eval_option_clamped("Start Max PP Level");
  e.protected_pp = eval_option_clamped("Pawn Protected PP Level");
  e.duo_pp = eval_option_clamped("Pawn Duo PP Level");
  e.rook_behind_pp = eval_option_clamped("Rook Behind PP Level");
  e.rook_behind_opp_pp = eval_option_clamped("Rook Behind Opp PP Level");
  e.knight_tropism = weight_of("Knight Tropism");
  e.queen_tropism = weight_of("Queen Tropism");
  e.shielding_hard = weight_of("Pawn Shielding Hard");
  e.shielding_soft = weight_of("Pawn Shielding Soft");
  e.bishop_hole = option_flag("Use Bishop in Hole Bonus");
  e.knight_hole = option_flag("Use Knight in Hole Bonus");
  e.rook_attack = eval_option_clamped("Rook Attack");
  e.activity_weight = weight_of("Piece Activity");
  load_play_style();
  e.gambit_level = eval_option_clamped("Gambit Level");
  e.passer_weight = weight_of("Passed Pawns");
  e.king_attack_pp = eval_option_clamped("King Attack PP Level");
  e.king_defend_pp = eval_option_clamped("King Defend PP Level");
  e.draw_opening = root_contempt(root_side);
  // The contempt enters the opening value only; the endgame half of the pair stays at 0.
  e.draw_endgame = 0;
  build_piece_tables();
  // Must follow the loading of knight_tropism and queen_tropism above, because the tables are
  // computed from those weights.
  build_tropism_tables();
}

// Fills the copy that eval_draw_score reads, apart from the one in eval_params, so a change of
// contempt or root side needs both loaders. It also runs the set-up of the exchange evaluation's
// values.
void eval_load_contempt(int root_side) {
  eval_cache_forget();
  draw_score_params.opening = root_contempt(root_side);
  draw_score_params.endgame = 0;
  see_values_init();
}
