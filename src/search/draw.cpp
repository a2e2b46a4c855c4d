// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/draw.h"

#include "board/attack.h"
#include "board/geometry.h"
#include "board/movegen.h"
#include "eval/material.h"

namespace {

// A cell is row * 16 + column, with the board on rows and columns 4 to 11: a8 is 11 * 16 + 4.
constexpr int CELL_A8 = 180;
constexpr int COLUMN_A = 4;
constexpr int COLUMN_C = 6;
constexpr int COLUMN_E = 8;
// XOR with 15 in a nibble swaps 4 with 11, 5 with 10 and so on, so h1 (0x4B) becomes h8 (0xBB)
// under the first flip.
constexpr int FLIP_TOP_BOTTOM = 0xF0;
constexpr int FLIP_LEFT_RIGHT = 0x0F;
constexpr int FIFTY_MOVE_PLIES = 100;

int rank_of(int cell) { return cell_row(cell) - 3; }

// Only a rook pawn can still be held once the simple rules have spoken.
bool kpk_rook_pawn_draw(int pawn, int king, int defender) {
  if (cell_col(pawn) != COLUMN_A) return false;
  if (king_distance[defender - CELL_A8] <= 1) return true;
  // A pawn on its second rank counts as on the third, since it may advance two squares: against a2
  // a defender on c3 is not far enough up, on c4 it is.
  int pawn_rank = rank_of(pawn) < 3 ? 3 : rank_of(pawn);
  return cell_col(king) == COLUMN_A && cell_col(defender) == COLUMN_C && rank_of(defender) > pawn_rank;
}

// Diagonally behind only; the square straight behind the pawn does not count.
bool king_behind_pawn(int pawn, int king) { return king == pawn - 15 || king == pawn - 17; }
bool king_beside_pawn(int pawn, int king) { return king == pawn - 1 || king == pawn + 1; }

bool same_square_colour(int a, int b) {
  return ((cell_row(a) + cell_col(a)) & 1) == ((cell_row(b) + cell_col(b)) & 1);
}

// Cells of a one-pawn ending seen from the pawn's side, the pawn on files a-d
// running up the board. cells[0] is the pawn.
void normalise(int *cells, int count, bool pawn_is_black) {
  if (pawn_is_black) {
    for (int i = 0; i < count; ++i) cells[i] ^= FLIP_TOP_BOTTOM;
  }
  // The column is tested before the loop, which changes cells[0] itself. A black pawn on g3 (0x6A)
  // becomes 0x9A and then 0x95, which is b6.
  if (cell_col(cells[0]) >= COLUMN_E) {
    for (int i = 0; i < count; ++i) cells[i] ^= FLIP_LEFT_RIGHT;
  }
}

bool kpk_draw(const Board &board, int strong) {
  int weak = opponent(strong);
  int cells[3] = {board.pawn_cell[strong][0], board.officer[strong][0], board.officer[weak][0]};
  normalise(cells, 3, strong == COLOUR_BLACK);
  return known_draw_kpk(cells[0], cells[1], cells[2], board.side == weak);
}

bool kbpk_draw(const Board &board, int strong) {
  int weak = opponent(strong);
  // Slot 1 is the bishop, as the signature allows no other piece. It is mirrored with the pawn
  // because a single flip changes the colour of a square.
  int cells[3] = {board.pawn_cell[strong][0], board.officer[strong][1], board.officer[weak][0]};
  normalise(cells, 3, strong == COLOUR_BLACK);
  return known_draw_kbpk(cells[0], cells[1], cells[2]);
}

}  // namespace

bool search_rule_draw(Board &board) {
  int clock = board.halfmove_clock;
  if (clock >= FIFTY_MOVE_PLIES) {
    // At exactly a hundred plies a mate delivered on the last move still counts.
    return clock > FIFTY_MOVE_PLIES || !search_is_checkmated(board);
  }
  // A position needs at least four reversible plies to come back.
  if (clock < 4) return false;
  // Same side to move only; never look before the recorded history.
  for (int k = 4; k <= clock && k <= board.history_len; k += 2) {
    // One earlier occurrence is enough for a draw here. With a clock of 6 and 10 recorded keys,
    // entries 6 and 4 are compared.
    if (board.key_history[board.history_len - k] == board.key_full) return true;
  }
  return false;
}

// The checkers found by the first call are the input of the escape test, so the order matters; a
// side not in check is never mated.
bool search_is_checkmated(Board &board) {
  CheckInfo checkers;
  if (attack_find_checkers(board, checkers) == 0) return false;
  return !board_has_escape(board, checkers);
}

// True is a claim of a draw; false only means that none of these rules applies.
bool search_known_draw(const Board &board) {
  if (board.men_total > 4) return false;
  MaterialEntry entry = material_probe(board);
  if ((entry.flags & MAT_TRY_RECOGNISERS) == 0) return false;
  switch (entry.signature) {
    case SIG_KK:
    case SIG_KBK:
    case SIG_KKB:
    case SIG_KNK:
    case SIG_KKN:
      return true;
    case SIG_KPK:
      return kpk_draw(board, COLOUR_WHITE);
    case SIG_KKP:
      return kpk_draw(board, COLOUR_BLACK);
    case SIG_KBKB:
      return same_square_colour(board.officer[COLOUR_WHITE][1], board.officer[COLOUR_BLACK][1]);
    case SIG_KBPK:
      return kbpk_draw(board, COLOUR_WHITE);
    case SIG_KKBP:
      return kbpk_draw(board, COLOUR_BLACK);
    default:
      return false;
  }
}

bool known_draw_kpk(int pawn, int king, int defender_king, bool defender_to_move) {
  int rank = rank_of(pawn);
  // The cells must be normalised, so that +16 is one rank ahead of the pawn. A defender right in
  // front holds until the pawn reaches the seventh.
  if (defender_king == pawn + 16) {
    if (rank <= 6) return true;
    bool behind = king_behind_pawn(pawn, king);
    // With the pawn on the seventh and its king diagonally behind, the side to move decides: the
    // pawn side can only stalemate or let the pawn go, while a defender to move must give way
    // unless it is a rook pawn.
    if (!defender_to_move) return behind ? true : kpk_rook_pawn_draw(pawn, king, defender_king);
    return behind ? kpk_rook_pawn_draw(pawn, king, defender_king) : true;
  }
  if (defender_king == pawn + 32) {
    // Past this line the pawn is on the sixth with its own side to move, and only a king beside it
    // makes the advance work.
    if (rank <= 5 || defender_to_move) return true;
    return king_beside_pawn(pawn, king) ? kpk_rook_pawn_draw(pawn, king, defender_king) : true;
  }
  if (king_beside_pawn(pawn, king)) {
    // The kings face each other two ranks apart with the pawn side to move, so the defender has
    // the opposition.
    if (defender_king == king + 32 && !defender_to_move) return true;
    return kpk_rook_pawn_draw(pawn, king, defender_king);
  }
  if (king == pawn + 15 || king == pawn + 16 || king == pawn + 17) {
    if (rank <= 4 && defender_king == king + 32 && !defender_to_move) return true;
  }
  return kpk_rook_pawn_draw(pawn, king, defender_king);
}

bool known_draw_kbpk(int pawn, int bishop, int defender_king) {
  // The bishop on a1's colour never covers a8.
  bool bishop_on_a1_colour = ((cell_row(bishop) + cell_col(bishop)) & 1) == 0;
  return cell_col(pawn) == COLUMN_A && king_distance[defender_king - CELL_A8] <= 1 && bishop_on_a1_colour;
}

bool lone_king_stalemated(const Board &board) {
  int side = board.side;
  if (board.officer_count[side] != 1 || board.pawn_count[side] != 0) return false;
  int king = board.officer[side][0];
  // Only the corners a1, h1, a8 and h8 are examined; a king elsewhere returns false even if it has
  // no move.
  if (king != 68 && king != 75 && king != 180 && king != 187) return false;
  for (int i = 0; queen_steps[i] != 0; ++i) {
    int target = king + queen_steps[i];
    int content = board.cell[target];
    if (content == CELL_OFFBOARD) continue;
    if (content != CELL_EMPTY && (content & colour_bit(side)) != 0) continue;
    // An enemy man that nothing defends is also a way out, because the king may take it. The
    // king's own square is not tested, so whether it is in check must be settled separately.
    if (!attack_by_colour(board, opponent(side), target)) return false;
  }
  return true;
}
