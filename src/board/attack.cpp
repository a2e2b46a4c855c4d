// SPDX-License-Identifier: GPL-3.0-or-later
#include <initializer_list>

#include "board/attack.h"

#include "board/movegen.h"

// Decides which men attack a cell, which check or shield a king, and whether a move is legal or
// gives check. Table lookups on 64-bit sets find the candidates, and the occupancy then tells
// whether a line is open. attack_by_colour looks outward from the target: a white pawn attacks a
// square just when a black pawn on that square would attack the white one, hence the flipped
// colour. Moves the line tests cannot judge are played, tested with it and taken back.
bool attack_by_colour(const Board &board, int colour, int cell) {
  int square = square_of_cell(cell);
  if ((pawn_attacks(colour ^ 1, square) & board_men(board, colour, SET_PAWN)) ||
      (knight_attacks(square) & board_men(board, colour, SET_KNIGHT)) ||
      (king_attacks(square) & board_men(board, colour, SET_KING))) {
    return true;
  }
  uint64_t occupied = board_occupancy(board);
  uint64_t sliders = (LEAPER_SETS.diagonals[square] & board_diagonal_men(board, colour)) |
                     (LEAPER_SETS.straights[square] & board_straight_men(board, colour));
  for (; sliders != 0; sliders &= sliders - 1) {
    if ((RAYS.between[square][__builtin_ctzll(sliders)] & occupied) == 0) return true;
  }
  return false;
}

int attack_find_checkers(const Board &board, CheckInfo &info) {
  int colour = board.side, enemy = colour ^ 1;
  int king = board.officer[colour][0];
  int count = 0;
  int pawn = pawn_of_colour[enemy];
  // An enemy pawn checks from one push back and one file aside. Black pushes down the board, so a
  // white king on e4 is checked from d5 and f5.
  int behind = king - pawn_push[enemy];
  for (int cell : {behind + 1, behind - 1}) {
    if (board.cell[cell] == pawn) {
      info.cells[count] = cell;
      info.steps[count++] = 0;
    }
  }
  // The set says who checks; the list walk records them in list order.
  uint64_t checkers = attack_officers_on(board, enemy, square_of_cell(king));
  for (const int *o = board.officer[enemy] + 1; checkers != 0 && *o != 0 && count < 2; ++o) {
    int from = *o;
    if (!((checkers >> square_of_cell(from)) & 1)) continue;
    info.cells[count] = from;
    // A slider's step leads from the king towards the checker. A pawn or knight gets 0, as its
    // check cannot be blocked.
    info.steps[count++] = board.cell[from] & KIND_SLIDER_MASK ? -line_step[king - from] : 0;
  }
  info.cells[count] = 0;
  info.steps[count] = 0;
  info.count = count;
  return count;
}

bool attack_line_clear(int from, int to, const Board &board) {
  return reach_step[to - from] != 0 && board_line_clear(board, from, to);
}

bool attack_is_pinned(const Board &board, int cell, int colour) {
  int king = board.officer[colour][0];
  int step = line_step[king - cell];
  if (step == 0 || !board_line_clear(board, cell, king)) return false;
  // The way to the king is open, so the first man on the far side decides. The man on the cell
  // itself is not examined.
  int behind = board_first_man(board, cell, -step);
  if (behind == 0) return false;
  int piece = board.cell[behind];
  return (piece & colour_bit(colour ^ 1)) && (unit_line_kinds[step] & piece);
}

// Kept out of line: inlined, its saved move record would make the common
// early returns of move_gives_check pay a large prologue.
[[gnu::noinline]] static bool play_and_test_check(Move m, Board &board) {
  int colour = board.side;
  MoveUndo undo;
  board_play(board, undo, m);
  bool check = attack_by_colour(board, colour, board.officer[colour ^ 1][0]);
  board_unplay(board, undo, m);
  return check;
}

bool move_gives_check(Move m, Board &board) {
  if (move_type(m) != MOVE_TYPE_ORDINARY) return play_and_test_check(m, board);
  int colour = board.side;
  int king = board.officer[colour ^ 1][0];
  int from = move_from_cell(m), to = move_to_cell(m);
  int piece = board.cell[from];
  // The occupancy still has the mover on its old cell. That matters only when this cell lies
  // between the target and the king, and then a slider would already have attacked the king before
  // moving.
  if ((reach_kinds[king - to] & piece) && board_line_clear(board, to, king)) return true;
  // A discovered check: the mover leaves a line between the king and a slider of its side.
  int step = line_step[king - from];
  if (step == 0 || !board_line_clear(board, from, king)) return false;
  int at = board_first_man(board, from, -step);
  if (at == 0) return false;
  int behind = board.cell[at];
  // A mover that stays on the same line still blocks the slider: with a rook on e1 and the king on
  // e8, e4 to e5 discovers nothing.
  return (behind & colour_bit(colour)) && (unit_line_kinds[step] & behind) && line_step[king - to] != step;
}

// Both pawns leave one rank at once, which a pin test on the mover alone misses: with a white king
// on a5, pawns on d5 and e5 and a black rook on h5, taking on d6 opens the rank.
bool move_en_passant_is_legal(Move m, Board &board) {
  int colour = board.side;
  MoveUndo undo;
  board_play(board, undo, m);
  bool safe = !attack_by_colour(board, colour ^ 1, board.officer[colour][0]);
  board_unplay(board, undo, m);
  return safe;
}

static bool move_in_pseudo_list(Move m, const Board &board) {
  MoveList list;
  gen_pseudo_all(board, list);
  for (int i = 0; i < list.count; ++i) {
    if (list.entries[i] == m) return true;
  }
  return false;
}

bool move_fits_position(Move m, const Board &board) {
  if (move_type(m) == MOVE_TYPE_CASTLING) {
    // The castling generator does not look at the king's own cell: never out of check.
    int colour = board.side;
    if (attack_by_colour(board, colour ^ 1, board.officer[colour][0])) return false;
  }
  if (move_type(m) != MOVE_TYPE_ORDINARY) return move_in_pseudo_list(m, board);
  // No generator writes a promotion piece into an ordinary move.
  if (move_promotion_field(m) != 0) return false;
  int colour = board.side;
  int from = move_from_cell(m), to = move_to_cell(m);
  int piece = board.cell[from];
  if (!(piece & colour_bit(colour)) || (board.cell[to] & colour_bit(colour))) return false;
  if (!(piece & KIND_PAWN_MASK)) return (reach_kinds[to - from] & piece) && board_line_clear(board, from, to);
  if (cell_is_back_rank[to]) return false;
  int push = pawn_push[colour];
  int d = to - from;
  if (board.cell[to] == CELL_EMPTY) {
    if (d == push) return true;
    // Rows run from 4 to 11, so row 5 is white's second rank, and the flip brings black's row 10
    // to the same 5.
    return d == 2 * push && (cell_row(from) ^ rank_flip[colour]) == 5 && board.cell[from + push] == CELL_EMPTY;
  }
  return d == push - 1 || d == push + 1;
}

// The same answer attack_is_pinned gives, found once for a whole list.
uint64_t attack_pinned_men(const Board &board) {
  int colour = board.side, enemy = colour ^ 1;
  int king = square_of_cell(board.officer[colour][0]);
  uint64_t occupied = board_occupancy(board);
  uint64_t snipers = (LEAPER_SETS.diagonals[king] & board_diagonal_men(board, enemy)) |
                     (LEAPER_SETS.straights[king] & board_straight_men(board, enemy));
  uint64_t pinned = 0;
  for (; snipers != 0; snipers &= snipers - 1) {
    uint64_t between = RAYS.between[king][__builtin_ctzll(snipers)] & occupied;
    // Clearing the lowest bit leaves zero when just one man stands between. That man may be an
    // enemy, so the set is cut to our own men.
    if (between != 0 && (between & (between - 1)) == 0) pinned |= between & board.men_of[colour];
  }
  return pinned;
}

void list_keep_legal(MoveList &list, Board &board) {
  // The side to move must not be in check, as move_is_legal_pinned requires. The pins are marked
  // known, so the loop does not compute them again.
  PinCache pins = {attack_pinned_men(board), true};
  // Most moves are of none of the men that need a closer look.
  uint64_t careful = pins.pinned | square_set(square_of_cell(board.officer[board.side][0]));
  // Kept moves are packed to the front in their old order. As kept never exceeds i, no unread
  // entry is overwritten.
  int kept = 0;
  for (int i = 0; i < list.count; ++i) {
    Move m = list.entries[i];
    bool plain = !(m & MOVE_TYPE_SPECIAL_BIT) && !((careful >> move_from_square(m)) & 1);
    if (!plain && !move_is_legal_pinned(m, board, pins)) continue;
    list.entries[kept] = m;
    list.scores[kept++] = list.scores[i];
  }
  list.count = kept;
}

bool pawn_push_is_passer(Move m, const Board &board) {
  int colour = board.side;
  int to = move_to_cell(m);
  int file = cell_col(to);
  const int *enemy = board.pawn_ranks[colour ^ 1];
  // Each side's rank bits count from its own back rank, so the enemy's are reversed before the two
  // are joined. Enemy pawns count on three files, own pawns only on the mover's file.
  int mask = mask_reversed[enemy[file - 1] | enemy[file] | enemy[file + 1]] | board.pawn_ranks[colour][file];
  return (mask & lines_above[cell_row(to) ^ rank_flip[colour]]) == 0;
}
