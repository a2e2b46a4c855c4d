// SPDX-License-Identifier: GPL-3.0-or-later
#include "eval/passers.h"

#include "board/geometry.h"
#include "board/move.h"
#include "board/rays.h"
#include "board/see.h"
#include "eval/eval_params.h"

namespace {

// Share of the passer's bonus by relative rank, in 256ths.
constexpr int RANK_SHARE[9] = {0, 0, 0, 0, 26, 77, 154, 256, 0};

// One passed pawn of `side` and the facts both evaluators need.
struct Passer {
  int side;
  int enemy;
  int cell;
  int rank;  // relative, 2..7
  int front;
  int promotion;
  int own_king;
  int enemy_king;
};

// Rows are 16 cells apart and files differ by at most 7, so each cell difference means one row and
// file offset. It can be negative, and the table is indexed with it directly.
int distance(int a, int b) { return king_distance[b - a]; }

int relative_rank(int cell, int colour) { return (cell_row(cell) ^ rank_flip[colour]) - 3; }

bool enemy_king_in_front(const Passer &p) {
  return cell_col(p.enemy_king) == cell_col(p.cell) && relative_rank(p.enemy_king, p.side) > p.rank;
}

// The squares ahead of the pawn on its file, as a set.
uint64_t file_ahead(const Passer &p) { return RAYS.squares[ray_direction(pawn_push[p.side])][square_of_cell(p.cell)]; }

bool own_man_ahead(const Board &board, const Passer &p) { return (file_ahead(p) & board.men_of[p.side]) != 0; }

// The race to the promotion square, meaningful only when the enemy has no piece but the king. A
// pawn on rank 2 counts from the next square because of its double step. With three steps to go
// and the enemy king four away, the pawn wins the race if its own side moves (3 < 4) but not if
// the enemy does (4 < 4).
bool unstoppable(const Board &board, const Passer &p) {
  if (own_man_ahead(board, p)) return false;
  int start = p.rank == 2 ? p.front : p.cell;
  int tempo = board.side == p.enemy ? 1 : 0;
  return distance(start, p.promotion) + tempo < distance(p.enemy_king, p.promotion);
}

// The king must be within one step of both the pawn and the promotion square, which limits this to
// ranks 6 and 7. On a rook file a king on that file blocks its own pawn and has no side to step
// out to.
bool escorted(const Passer &p) {
  if (distance(p.own_king, p.promotion) > 1 || distance(p.own_king, p.cell) > 1) return false;
  int col = cell_col(p.cell);
  bool rook_file = col == 4 || col == 11;
  return !(rook_file && cell_col(p.own_king) == col);
}

bool protected_by_pawn(const Board &board, const Passer &p) {
  int own = pawn_of_colour[p.side];
  int behind = p.cell - pawn_push[p.side];
  return board.cell[behind - 1] == own || board.cell[behind + 1] == own;
}

bool pawn_beside(const Board &board, const Passer &p) {
  int own = pawn_of_colour[p.side];
  return board.cell[p.cell - 1] == own || board.cell[p.cell + 1] == own;
}

// +1 when the first man behind the pawn on its file is an own rook, -1 an enemy rook.
// Without a rook on the board (most endings), nothing to look for.
int rook_behind(const Board &board, const Passer &p) {
  if (board.men_of_kind[SET_ROOK] == 0) return 0;
  int first = ray_first_man(board_occupancy(board), square_of_cell(p.cell), -pawn_push[p.side]);
  if (first < 0) return 0;
  int code = board.cell[cell_of_square(first)];
  if (kind_of(code) != KIND_ROOK) return 0;
  return colour_of(code) == p.side ? 1 : -1;
}

// Pawns are left out. A rook and two bishops make 3 + 4 + 1 = 8 points, the last one for the
// bishop pair.
int material_points(const Board &board, int colour) {
  int bishops = board.kind_count[4 + colour];
  int points = 2 * (board.kind_count[2 + colour] + bishops) + 3 * board.kind_count[6 + colour] +
               4 * board.kind_count[8 + colour];
  return bishops >= 2 ? points + 1 : points;
}

// The officer count includes the king, so more than one means there is another piece.
bool enemy_has_pieces(const Board &board, const Passer &p) { return board.officer_count[p.enemy] > 1; }

bool advance_is_safe(const Board &board, const Passer &p) {
  if (board.cell[p.front] != CELL_EMPTY) return false;
  Move advance = move_make(square_of_cell(p.cell), square_of_cell(p.front));
  return see_at_least(advance, board, 0);
}

ScorePair standard_term(const Board &board, const Passer &p) {
  const EvalParams &e = eval_params;
  int max = e.start_max_pp;
  if (protected_by_pawn(board, p)) max += e.protected_pp;
  if (pawn_beside(board, p)) max += e.duo_pp;
  int behind = rook_behind(board, p);
  if (behind > 0) max += e.rook_behind_pp;
  if (behind < 0) max -= e.rook_behind_opp_pp;
  if (e.use_ppp) max += (material_points(board, p.side) - material_points(board, p.enemy)) * e.ppp_level;
  int q = RANK_SHARE[p.rank];
  int h = max / 2;
  // A seventh of h is paid on any rank and the rest grows with the rank share. With max = 140, h
  // is 70: rank 4 gives 10 + 6 = 16, rank 6 gives 46 and rank 7 the full 70.
  ScorePair t{h / 7 + ((h - h / 7) * q + 128) / 256, 0};
  // An enemy king anywhere ahead on the file costs the pawn its whole endgame value, not just the
  // king-distance part.
  if (enemy_king_in_front(p)) return t;
  int m = max / 7;
  int delta = max - m;
  if (!enemy_has_pieces(board, p) && (unstoppable(board, p) || escorted(p))) {
    delta += 800;
  } else if (q > 0 && advance_is_safe(board, p)) {
    // Below the fourth rank q is 0 and delta adds nothing: no exchange to look at.
    delta += 60;
  }
  t.endgame += m;
  delta += distance(p.front, p.enemy_king) * e.king_defend_pp - distance(p.front, p.own_king) * e.king_attack_pp;
  // A negative delta is dropped, not subtracted, so distant own or close enemy kings cannot push
  // the endgame value below m.
  if (delta > 0) t.endgame += (delta * q + 128) / 256;
  return t;
}

int front_weight(const Board &board, const Passer &p) {
  int code = board.cell[p.front];
  if (code == CELL_EMPTY) return 4;
  if (colour_of(code) == p.side) return 3;
  return (code & KIND_ROOK) ? 3 : 2;  // rooks and queens block least badly
}

ScorePair new_term(const Board &board, const Passer &p) {
  // Ranks 2 to 7 give b = 1, 1, 2, 3, 4, 5, and the bonus grows with its square. The winning case
  // below pays 355 on rank 6 and 555 on rank 7.
  int b = p.rank == 2 ? 1 : p.rank - 2;
  bool king_in_front = enemy_king_in_front(p);
  if (!king_in_front && !enemy_has_pieces(board, p) && (unstoppable(board, p) || escorted(p))) {
    int v = b * b * 800 / 36;
    return {v, v};
  }
  int off = front_weight(board, p);
  if (king_in_front) off -= 1;
  off += rook_behind(board, p);
  if (pawn_beside(board, p)) off += 4;
  if (protected_by_pawn(board, p)) off += 2;
  // An enemy minor piece in front (2), the enemy king further up the file (-1) and an enemy rook
  // behind (-1) would reach 0; the floor keeps some bonus.
  if (off < 1) off = 1;
  int g = b * b * off;
  int kings = 2 * distance(p.front, p.enemy_king) - distance(p.front, p.own_king);
  // The enemy king's distance counts double. On rank 6 with off = 4, g is 64; with the enemy king
  // 3 away and the own king 1, this gives 32 and 96 + 8 * 5 = 136.
  return {2 * g / 4, 6 * g / 4 + 2 * b * kings};
}

using PasserTerm = ScorePair (*)(const Board &, const Passer &);

void eval_passers(const Board &board, const PawnEntry &pawns, ScorePair &pair, PasserTerm term) {
  // Most boards have no passed pawn: the weighted sum of nothing adds zero.
  if ((pawns.passed_files[COLOUR_WHITE] | pawns.passed_files[COLOUR_BLACK]) == 0) return;
  ScorePair sum[2] = {{0, 0}, {0, 0}};
  for (int side = 0; side < 2; ++side) {
    int enemy = opponent(side);
    for (int files = pawns.passed_files[side]; files != 0; files &= files - 1) {
      int col = mask_lowest_line[files];
      if (board.pawn_ranks[side][col] == 0) continue;  // a pawn-key collision
      int rank = mask_highest_line[board.pawn_ranks[side][col]] - 3;
      // Back from relative rank to board row: rank 5 is row 8 for White and, mirrored, row 7 for
      // Black.
      int row = (rank + 3) ^ rank_flip[side];
      Passer p;
      p.side = side;
      p.enemy = enemy;
      p.cell = row * 16 + col;
      p.rank = rank;
      p.front = p.cell + pawn_push[side];
      p.promotion = ((11 ^ rank_flip[side]) << 4) + col;
      p.own_king = board.officer[side][0];
      p.enemy_king = board.officer[enemy][0];
      ScorePair t = term(board, p);
      sum[side].opening += t.opening;
      sum[side].endgame += t.endgame;
    }
  }
  int weight = eval_params.passer_weight;
  // Weighting the difference once, with division toward zero, keeps the score symmetric: at weight
  // 128 a lead of 31 gives 15 and a deficit of 31 gives -15.
  pair.opening += (sum[0].opening - sum[1].opening) * weight / 256;
  pair.endgame += (sum[0].endgame - sum[1].endgame) * weight / 256;
}

}  // namespace

void passer_eval_standard(const Board &board, const PawnEntry &pawns, ScorePair &pair) {
  eval_passers(board, pawns, pair, standard_term);
}

void passer_eval_new(const Board &board, const PawnEntry &pawns, ScorePair &pair) {
  eval_passers(board, pawns, pair, new_term);
}
