#include "eval/pieces.h"

#include "board/geometry.h"
#include "eval/eval_params.h"
#include "eval/king.h"

namespace {

constexpr int KNIGHT_TROPISM[8] = {0, 16, 12, 7, 2, 0, 0, 0};
constexpr int QUEEN_TROPISM[8] = {0, 14, 9, 6, 1, 0, 0, 0};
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

// The pass of one side's pieces against the opponent's king.
struct Pass {
  const Board &board;
  const PawnEntry &pawns;
  int side;
  int enemy;
  int enemy_king;
  bool attack_mode;
  ScorePair &acc;
  KingSafetyDetail &king;  // the enemy king's safety
};

int relative_rank(int cell, int colour) { return (cell_row(cell) ^ rank_flip[colour]) - 3; }

bool is_enemy_man(const Pass &p, int code) { return code != CELL_OFFBOARD && (code & colour_bit(p.enemy)) != 0; }

// Empty squares along one direction and whether the line ends on an enemy man.
int walk_empty(const Pass &p, int from, int step, bool &ends_on_enemy) {
  int n = 0;
  int cell = from + step;
  while (p.board.cell[cell] == CELL_EMPTY) {
    ++n;
    cell += step;
  }
  ends_on_enemy = is_enemy_man(p, p.board.cell[cell]);
  return n;
}

// Empty squares plus one for each line ending on an enemy man.
int slider_targets(const Pass &p, int from, const int *steps) {
  int count = 0;
  for (int i = 0; steps[i] != 0; ++i) {
    bool enemy = false;
    count += walk_empty(p, from, steps[i], enemy);
    if (enemy) ++count;
  }
  return count;
}

void add_attacker(Pass &p, int from, int kinds) {
  p.king.weight_sum += eval_params.attack_weight[p.board.cell[from]];
  p.king.kinds |= kinds;
  if (kinds != KINDS_KNIGHT) ++p.king.count;
}

void note_attacker(Pass &p, int from, int kinds) {
  if (p.attack_mode && king_zone_reached(p.board, from, p.enemy_king)) add_attacker(p, from, kinds);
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

void eval_knight(Pass &p, int from) {
  int mobility = 0;
  for (int i = 0; knight_steps[i] != 0; ++i) {
    mobility += eval_params.mobility_target[p.side][p.board.cell[from + knight_steps[i]]];
  }
  p.acc.opening += 4 * (mobility - 4);
  p.acc.endgame += 4 * (mobility - 4);
  if (p.attack_mode) {
    p.king.extra += KNIGHT_TROPISM[king_gap(from, p.enemy_king)] * eval_params.knight_tropism / 256;
    note_attacker(p, from, KINDS_KNIGHT);
  }
  if (eval_params.knight_hole) knight_outpost(p, from);
}

void bishop_patterns(Pass &p, int from) {
  int flip = p.side == COLOUR_WHITE ? 0 : 56;
  int square = square_of_cell(from) ^ flip;
  for (const BishopPattern &pattern : BISHOP_PATTERNS) {
    if (pattern.bishop != square) continue;
    int pawn = pawn_of_colour[pattern.own ? p.side : p.enemy];
    if (p.board.cell[cell_of_square(pattern.pawn ^ flip)] != pawn) continue;
    if (pattern.occupied >= 0 && p.board.cell[cell_of_square(pattern.occupied ^ flip)] == CELL_EMPTY) continue;
    p.acc.opening += pattern.opening;
    p.acc.endgame += pattern.endgame;
  }
}

void eval_bishop(Pass &p, int from) {
  note_attacker(p, from, KINDS_BISHOP);
  bishop_patterns(p, from);
  int mobility = slider_targets(p, from, bishop_steps);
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
  note_attacker(p, from, KINDS_ROOK);
  rook_file(p, from);
  int rank = relative_rank(from, p.side);
  if ((rank == 7 || rank == 8) && seventh_rank_target(p)) {
    p.acc.opening += rank == 7 ? 20 : 10;
    p.acc.endgame += rank == 7 ? 40 : 20;
  }
  int empty = 0;
  for (int i = 0; rook_steps[i] != 0; ++i) {
    bool enemy = false;
    empty += walk_empty(p, from, rook_steps[i], enemy);
    if (enemy) {
      p.acc.opening += eval_params.rook_attack;
      p.acc.endgame += eval_params.rook_attack;
    }
  }
  p.acc.opening += 2 * (empty - 7);
  p.acc.endgame += 4 * (empty - 7);
}

void eval_queen(Pass &p, int from) {
  if (p.attack_mode) {
    if (king_zone_reached(p.board, from, p.enemy_king)) {
      add_attacker(p, from, KINDS_QUEEN);
      p.king.extra += QUEEN_TROPISM[king_gap(from, p.enemy_king)] * eval_params.queen_tropism / 256;
      p.king.queen_attacks = true;
    } else if (king_zone_reached(p.board, from, p.board.officer[p.side][0])) {
      p.king.queen_covers = true;
    }
  }
  int rank = relative_rank(from, p.side);
  if ((rank == 7 || rank == 8) && seventh_rank_target(p)) {
    p.acc.opening += rank == 7 ? 10 : 5;
    p.acc.endgame += rank == 7 ? 10 : 5;
  }
  int mobility = slider_targets(p, from, queen_steps);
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
  KingSafetyDetail &king = detail.king[enemy];
  Pass p{board, pawns, side, enemy, board.officer[enemy][0],
         (material.side_flags[enemy] & SIDE_FACES_QUEEN) != 0, detail.side[side], king};
  king.computed = p.attack_mode;
  if (p.attack_mode) enemy_king_shelter(p, detail.side[enemy]);
  for (int i = 1; i < board.officer_count[side]; ++i) {
    int from = board.officer[side][i];
    switch (piece_kind6[board.cell[from]]) {
      case 1: eval_knight(p, from); break;
      case 2: eval_bishop(p, from); break;
      case 3: eval_rook(p, from); break;
      case 4: eval_queen(p, from); break;
      default: break;
    }
  }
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

void eval_piece_terms_detail(const Board &board, const MaterialEntry &material, const PawnEntry &pawns,
                             ScorePair &pair, PieceTermsDetail &detail) {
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

void eval_piece_terms(const Board &board, const MaterialEntry &material, const PawnEntry &pawns, ScorePair &pair) {
  PieceTermsDetail detail;
  eval_piece_terms_detail(board, material, pawns, pair, detail);
}
