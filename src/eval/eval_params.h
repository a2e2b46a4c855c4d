// SPDX-License-Identifier: GPL-3.0-or-later
// Evaluation parameters: the loaders that copy option values into the evaluation.
#pragma once

// Percentage option v as a weight where 100 % is 256.
int eval_percent_weight(int v);

void eval_load_pawn_options();
void eval_load_material_options();
void psq_build();
// The draw value takes the contempt with the sign of root_side, the side to move
// in the position the search starts from.
void eval_load_options(int root_side);
void eval_load_contempt(int root_side);

// Pawn-structure parameters, baked into pawn entries.
struct PawnParams {
  bool new_passer_eval;
  int structure_weight;
  bool duo;
  int duo_weight_open;
  int duo_weight_end;
  int duo_file_open[8];  // by file of the left-hand pawn, a..g (h unused)
  int duo_file_end[8];
  int duo_rank[9];       // by relative rank, 2..7 used
};

// Material parameters, baked into material entries.
struct MaterialParams {
  int weight;
  int pawn_opening;
  int pawn_endgame;
  int knight;
  int bishop;
  int rook;
  int queen;
  int bishop_pair_no_minors;
  bool piece_combos;
  int two_rook_penalty;
  int two_knight_penalty;  // stored, read by no term
  bool pawn_adjustment;
  bool pieces_over_queen;
  int pieces_over_queen_bonus;
  // Combination tables by the bishop (or rook) side's pawn count 0..8.
  int bishop_knight[9];
  int rook_bishop[9];
  int queen_bishop[9];
  int queen_rook_bishop[9];
  int rook_knight[9];
};

// Per-evaluation parameters, reloaded before every search.
struct EvalParams {
  bool new_passer_eval;
  bool fast_eval;
  bool king_sideline_penalty;
  bool bad_bishop;
  int bad_bishop_opening;  // weights
  int bad_bishop_endgame;
  bool use_ppp;
  int ppp_level;
  int start_max_pp;
  int protected_pp;
  int duo_pp;
  int rook_behind_pp;
  int rook_behind_opp_pp;
  int king_attack_pp;
  int king_defend_pp;
  int knight_tropism;  // weights
  int queen_tropism;
  int shielding_hard;
  int shielding_soft;
  bool bishop_hole;  // stored, read by no term
  bool knight_hole;
  int rook_attack;
  int activity_weight;
  int style_attack;  // PS
  int style_storm;   // U
  bool gambit;
  int gambit_level;
  int passer_weight;
  int draw_opening;  // draw value, White's view, used by the draw scaling
  int draw_endgame;
  // King-attack weight by piece code.
  int attack_weight[256];
  // Tropism bonus by king distance, already weighted.
  int knight_tropism_by_gap[8];
  int queen_tropism_by_gap[8];
};

// The draw value used by eval_draw_score (a separate copy of the contempt).
struct DrawScoreParams {
  int opening;
  int endgame;
};

extern PawnParams pawn_params;
extern MaterialParams material_params;
extern EvalParams eval_params;
extern DrawScoreParams draw_score_params;

// An integer option clamped to the range its row declares ("min X max Y").
int eval_option_clamped(const char *name);
