// SPDX-License-Identifier: GPL-3.0-or-later
#include "eval/pieces.h"

#include "board/geometry.h"
#include "board/attack_sets.h"
#include "eval/eval_params.h"
#include "eval/king.h"

namespace {

constexpr int KINDS_BONUS[16] = {0, 0, 0, 0, 0, 0, 1, 1, 0, 2, 0, 1, 1, 2, 2, 3};
constexpr int ATTACK_SCALE[16] = {0, 0, 128, 192, 224, 240, 248, 252, 254, 255, 256, 256, 256, 256, 256, 256};

constexpr int KINDS_KNIGHT = 1;
constexpr int KINDS_BISHOP = 2;
constexpr int KINDS_ROOK = 4;
constexpr int KINDS_QUEEN = 8;

// Knight outposts by relative rank (1..8) and file a..h.
constexpr int OUTPOST[9][8] = {
    {0}, {0}, {0}, {0},
    {0, 2, 5, 10, 10, 5, 2, 0},
    {0, 2, 5, 10, 10, 5, 2, 0},
    {0, 0, 4, 5, 5, 4, 0, 0},
    {0}, {0},
};

// Bishop patterns for White; Black's are the same squares seen from its side.
struct BishopPattern {
  int bishop;    // square index
  int pawn;      // square of the pawn that hems the bishop in
  bool own;      // the pawn is the bishop side's
  int occupied;  // square that must also be occupied, or -1
  int opening;
  int endgame;
};

constexpr int sq(int file, int rank) { return rank * 8 + file; }

constexpr BishopPattern BISHOP_PATTERNS[] = {
    {sq(2, 0), sq(3, 1), true, sq(3, 2), -50, 0},     // c1, d2, d3
    {sq(5, 0), sq(4, 1), true, sq(4, 2), -50, 0},     // f1, e2, e3
    {sq(3, 2), sq(3, 1), true, -1, -10, 0},           // d3, d2
    {sq(4, 2), sq(4, 1), true, -1, -10, 0},           // e3, e2
    {sq(0, 5), sq(1, 4), false, -1, -50, -50},        // a6, b5
    {sq(7, 5), sq(6, 4), false, -1, -50, -50},        // h6, g5
    {sq(0, 6), sq(1, 5), false, -1, -100, -100},      // a7, b6
    {sq(7, 6), sq(6, 5), false, -1, -100, -100},      // h7, g6
    {sq(1, 7), sq(2, 6), false, -1, -100, -100},      // b8, c7
    {sq(6, 7), sq(5, 6), false, -1, -100, -100},      // g8, f7
};

constexpr int BISHOP_PATTERN_COUNT = sizeof BISHOP_PATTERNS / sizeof BISHOP_PATTERNS[0];

// By White's square: 1 + the index of the pattern for a bishop there, or 0.
struct PatternIndex {
  int at[64];
};

constexpr PatternIndex build_pattern_index() {
  PatternIndex t{};
  for (int i = 0; i < BISHOP_PATTERN_COUNT; ++i) t.at[BISHOP_PATTERNS[i].bishop] = i + 1;
  return t;
}

constexpr PatternIndex PATTERN_INDEX = build_pattern_index();
constexpr const int *BISHOP_PATTERN_AT = PATTERN_INDEX.at;

// The pass of one side's pieces against the opponent's king.
struct Pass {
  const Board &board;
  const PawnEntry &pawns;
  int side;
  int enemy;
  int enemy_king;
  bool attack_mode;
  // A copy of the side's record (which may hold the shelter penalty of the other pass),
  // written back once at the end: the compiler cannot tell a reference into the caller's
  // record from the board, and would store after every term.
  ScorePair acc;
  KingSafetyDetail &king;  // the enemy king's safety
};

int relative_rank(int cell, int colour) { return (cell_row(cell) ^ rank_flip[colour]) - 3; }

// Slots of the approach lists (the order of piece_slot4).
constexpr int SLOT_KNIGHT = 0;
constexpr int SLOT_BISHOP = 1;
constexpr int SLOT_ROOK = 2;
constexpr int SLOT_QUEEN = 3;

// The slider reaches a square next to `king` when it attacks the end of one of the
// (at most two) approach vectors from its square.
bool slider_zone_reached(uint64_t attacks, int slot, int from, int king) {
  return (attacks & approach_squares[slot][square_of_cell(from)][square_of_cell(king)]) != 0;
}

void add_attacker(Pass &p, int from, int kinds) {
  p.king.weight_sum += eval_params.attack_weight[p.board.cell[from]];
  p.king.kinds |= kinds;
  if (kinds != KINDS_KNIGHT) ++p.king.count;
}

void note_slider_attacker(Pass &p, uint64_t attacks, int slot, int from, int kinds) {
  if (p.attack_mode && slider_zone_reached(attacks, slot, from, p.enemy_king)) add_attacker(p, from, kinds);
}

int king_gap(int from, int king) { return king_distance[king - from]; }

void knight_outpost(Pass &p, int from) {
  int rank = relative_rank(from, p.side);
  int col = cell_col(from);
  int base = OUTPOST[rank][col - 4];
  if (base == 0) return;
  int opp_adjacent = mask_reversed[p.board.pawn_ranks[p.enemy][col - 1] | p.board.pawn_ranks[p.enemy][col + 1]];
  bool exposed = (opp_adjacent & lines_above[rank + 3]) != 0;
  int own_pawn = pawn_of_colour[p.side];
  int behind = from - pawn_push[p.side];
  bool supported = p.board.cell[behind - 1] == own_pawn || p.board.cell[behind + 1] == own_pawn;
  p.acc.opening += (supported && !exposed) ? 2 * base : (supported || !exposed) ? base : 0;
}

// A knight reaches the king zone when one of its approach jumps lands on the board.
bool knight_zone_reached(int from, int king) {
  return approach_squares[SLOT_KNIGHT][square_of_cell(from)][square_of_cell(king)] != 0;
}

void eval_knight(Pass &p, int from) {
  int mobility = set_count(knight_attacks(square_of_cell(from)) & ~p.board.men_of[p.side]);
  p.acc.opening += 4 * (mobility - 4);
  p.acc.endgame += 4 * (mobility - 4);
  if (p.attack_mode) {
    p.king.extra += eval_params.knight_tropism_by_gap[king_gap(from, p.enemy_king)];
    if (knight_zone_reached(from, p.enemy_king)) add_attacker(p, from, KINDS_KNIGHT);
  }
  if (eval_params.knight_hole) knight_outpost(p, from);
}

void bishop_patterns(Pass &p, int from) {
  int flip = p.side == COLOUR_WHITE ? 0 : 56;
  int index = BISHOP_PATTERN_AT[square_of_cell(from) ^ flip];
  if (index == 0) return;
  const BishopPattern &pattern = BISHOP_PATTERNS[index - 1];
  int pawn = pawn_of_colour[pattern.own ? p.side : p.enemy];
  if (p.board.cell[cell_of_square(pattern.pawn ^ flip)] != pawn) return;
  if (pattern.occupied >= 0 && p.board.cell[cell_of_square(pattern.occupied ^ flip)] == CELL_EMPTY) return;
  p.acc.opening += pattern.opening;
  p.acc.endgame += pattern.endgame;
}

void eval_bishop(Pass &p, int from) {
  uint64_t attacks = bishop_attacks(board_occupancy(p.board), square_of_cell(from));
  note_slider_attacker(p, attacks, SLOT_BISHOP, from, KINDS_BISHOP);
  bishop_patterns(p, from);
  // Empty squares and enemy men attacked.
  int mobility = set_count(attacks & ~p.board.men_of[p.side]);
  p.acc.opening += 5 * (mobility - 6);
  p.acc.endgame += 5 * (mobility - 6);
  if (eval_params.bad_bishop) {
    int colour = (cell_row(from) + cell_col(from)) & 1;
    int weight = p.pawns.colour_weight[2 * p.side + colour];
    p.acc.opening -= weight * eval_params.bad_bishop_opening / 256;
    p.acc.endgame -= weight * eval_params.bad_bishop_endgame / 256;
  }
}

// A rook or queen on the seventh or eighth rank against pawns at home or a king behind.
bool seventh_rank_target(const Pass &p) {
  return (p.pawns.second_rank[p.enemy] & 1) != 0 || relative_rank(p.enemy_king, p.side) == 8;
}

void rook_file(Pass &p, int from) {
  int col = cell_col(from);
  if (p.board.pawn_ranks[p.side][col] != 0) {
    p.acc.opening -= 10;
    p.acc.endgame -= 10;
    return;
  }
  if (p.board.pawn_ranks[p.enemy][col] == 0) {
    p.acc.opening += 10;
    p.acc.endgame += 10;
  }
  if (p.attack_mode) {
    int gap = col - cell_col(p.enemy_king);
    if (gap == 0) p.acc.opening += 20;
    if (gap == 1 || gap == -1) p.acc.opening += 10;
  }
}

void eval_rook(Pass &p, int from) {
  uint64_t occupied = board_occupancy(p.board);
  uint64_t attacks = rook_attacks(occupied, square_of_cell(from));
  note_slider_attacker(p, attacks, SLOT_ROOK, from, KINDS_ROOK);
  rook_file(p, from);
  int rank = relative_rank(from, p.side);
  if ((rank == 7 || rank == 8) && seventh_rank_target(p)) {
    p.acc.opening += rank == 7 ? 20 : 10;
    p.acc.endgame += rank == 7 ? 40 : 20;
  }
  // Every line that ends on an enemy man earns the rook-attack value.
  int bonus = set_count(attacks & p.board.men_of[p.enemy]) * eval_params.rook_attack;
  int empty = set_count(attacks & ~occupied);
  p.acc.opening += bonus + 2 * (empty - 7);
  p.acc.endgame += bonus + 4 * (empty - 7);
}

void eval_queen(Pass &p, int from) {
  uint64_t attacks = queen_attacks(board_occupancy(p.board), square_of_cell(from));
  if (p.attack_mode) {
    if (slider_zone_reached(attacks, SLOT_QUEEN, from, p.enemy_king)) {
      add_attacker(p, from, KINDS_QUEEN);
      p.king.extra += eval_params.queen_tropism_by_gap[king_gap(from, p.enemy_king)];
      p.king.queen_attacks = true;
    } else if (slider_zone_reached(attacks, SLOT_QUEEN, from, p.board.officer[p.side][0])) {
      p.king.queen_covers = true;
    }
  }
  int rank = relative_rank(from, p.side);
  if ((rank == 7 || rank == 8) && seventh_rank_target(p)) {
    p.acc.opening += rank == 7 ? 10 : 5;
    p.acc.endgame += rank == 7 ? 10 : 5;
  }
  int mobility = set_count(attacks & ~p.board.men_of[p.side]);
  if (mobility < 27) {
    p.acc.opening += mobility - 13;
    p.acc.endgame += 2 * (mobility - 13);
  }
}

// Shelter and storm of the enemy king, at the start of an attack-mode pass.
void enemy_king_shelter(Pass &p, ScorePair &enemy_acc) {
  KingSafetyDetail &k = p.king;
  k.shelter_now = king_shelter_now(p.board, p.enemy);
  k.shelter_best = king_shelter_best(p.board, p.enemy, k.shelter_now);
  int mean = (k.shelter_now + k.shelter_best) / 2;
  k.shelter_penalty = -(mean / 2) * eval_params.shielding_hard / 256;
  enemy_acc.opening += k.shelter_penalty;
  k.storm = king_storm(p.board, p.enemy, eval_params.style_storm);
  k.extra = k.storm + mean * eval_params.shielding_soft / 256;
}

int attack_value(const KingSafetyDetail &k) {
  if (!k.computed) return 0;
  int ps = eval_params.style_attack;
  int count = k.count > 15 ? 15 : k.count;
  return (ps * k.weight_sum + k.extra + KINDS_BONUS[k.kinds] * ps / 4) * ATTACK_SCALE[count] / 256;
}

void pass_side(const Board &board, const MaterialEntry &material, const PawnEntry &pawns, int side,
               PieceTermsDetail &detail) {
  int enemy = opponent(side);
  Pass p{board, pawns, side, enemy, board.officer[enemy][0],
         (material.side_flags[enemy] & SIDE_FACES_QUEEN) != 0, detail.side[side], detail.king[enemy]};
  p.king.computed = p.attack_mode;
  if (p.attack_mode) enemy_king_shelter(p, detail.side[enemy]);
  // The list is read through locals: the king record written below might, for all the
  // compiler knows, overlap the board.
  const int *officers = board.officer[side];
  int count = board.officer_count[side];
  for (int i = 1; i < count; ++i) {
    int from = officers[i];
    switch (kind_of(board.cell[from])) {
      case KIND_KNIGHT: eval_knight(p, from); break;
      case KIND_BISHOP: eval_bishop(p, from); break;
      case KIND_ROOK: eval_rook(p, from); break;
      case KIND_QUEEN: eval_queen(p, from); break;
      default: break;
    }
  }
  detail.side[side] = p.acc;
}

// The gambit rule: a queen attack that the other side neither answers nor covers counts more.
void apply_gambit(PieceTermsDetail &d) {
  KingSafetyDetail &white = d.king[COLOUR_BLACK];  // White's attack on the Black king
  KingSafetyDetail &black = d.king[COLOUR_WHITE];
  int level = eval_params.gambit_level;
  if (white.queen_attacks && !black.queen_attacks && !black.queen_covers) {
    white.attack += white.attack * level / 100;
  } else if (black.queen_attacks && !white.queen_covers) {
    black.attack += black.attack * level / 100;
  }
}

bool holds(const Board &board, int file, int rank, int code) { return board.cell[cell_of(file, rank)] == code; }

// A rook shut in beside a king that moved without castling.
int uncastled_rook(const Board &board, int colour) {
  int rank = colour == COLOUR_WHITE ? 0 : 7;
  int second = colour == COLOUR_WHITE ? 1 : 6;
  int king = board.officer[colour][0];
  int rook = KIND_ROOK | colour_bit(colour);
  int file = cell_col(king) - 4;
  if (cell_row(king) - 4 != rank) return 0;
  bool shut = false;
  if (file == 1 || file == 2) {
    shut = holds(board, 0, rank, rook) || holds(board, 0, second, rook) || holds(board, 1, rank, rook);
  }
  if (file == 5 || file == 6) {
    shut = holds(board, 7, rank, rook) || holds(board, 7, second, rook) || holds(board, 6, rank, rook);
  }
  return shut ? 50 : 0;
}

}  // namespace

namespace {

void piece_terms(const Board &board, const MaterialEntry &material, const PawnEntry &pawns, ScorePair &pair,
                 PieceTermsDetail &detail) {
  detail = PieceTermsDetail{};
  pass_side(board, material, pawns, COLOUR_WHITE, detail);
  pass_side(board, material, pawns, COLOUR_BLACK, detail);
  for (KingSafetyDetail &k : detail.king) k.attack = attack_value(k);
  if (eval_params.gambit) apply_gambit(detail);
  int weight = eval_params.activity_weight;
  const ScorePair &w = detail.side[COLOUR_WHITE];
  const ScorePair &b = detail.side[COLOUR_BLACK];
  pair.opening += (w.opening - b.opening) * weight / 256 + detail.king[COLOUR_BLACK].attack -
                  detail.king[COLOUR_WHITE].attack;
  pair.endgame += (w.endgame - b.endgame) * weight / 256;
  detail.uncastled_rooks = uncastled_rook(board, COLOUR_BLACK) - uncastled_rook(board, COLOUR_WHITE);
  pair.opening += detail.uncastled_rooks;
}

// The pass counts attacked squares several times per man: the same code, compiled
// once for any x86-64 and once with the population-count instruction.
[[gnu::flatten]] void piece_terms_portable(const Board &board, const MaterialEntry &material, const PawnEntry &pawns,
                                           ScorePair &pair, PieceTermsDetail &detail) {
  piece_terms(board, material, pawns, pair, detail);
}

[[gnu::flatten, gnu::target("popcnt")]] void piece_terms_popcnt(const Board &board, const MaterialEntry &material,
                                                                 const PawnEntry &pawns, ScorePair &pair,
                                                                 PieceTermsDetail &detail) {
  piece_terms(board, material, pawns, pair, detail);
}

bool processor_counts_bits() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt");
}

const bool PROCESSOR_COUNTS_BITS = processor_counts_bits();

}  // namespace

void eval_piece_terms_detail(const Board &board, const MaterialEntry &material, const PawnEntry &pawns,
                             ScorePair &pair, PieceTermsDetail &detail) {
  if (PROCESSOR_COUNTS_BITS) {
    piece_terms_popcnt(board, material, pawns, pair, detail);
  } else {
    piece_terms_portable(board, material, pawns, pair, detail);
  }
}

void eval_piece_terms_portable(const Board &board, const MaterialEntry &material, const PawnEntry &pawns,
                               ScorePair &pair, PieceTermsDetail &detail) {
  piece_terms_portable(board, material, pawns, pair, detail);
}

void eval_piece_terms(const Board &board, const MaterialEntry &material, const PawnEntry &pawns, ScorePair &pair) {
  PieceTermsDetail detail;
  eval_piece_terms_detail(board, material, pawns, pair, detail);
}
