// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/movetext.h"

#include <cstring>

#include "board/geometry.h"
#include "core/options.h"

namespace {

// Converts moves between UCI text and Move codes, with mailbox cells in between. Castling is held
// as the king moving onto its own rook's cell, so move_parse turns a king's long step into that
// form, and move_write turns it back for a standard king unless UCI_Chess960 is set. Parsing
// therefore needs the board on which the move is to be played.
constexpr int MOVE_TEXT_ROOM = 6;

// A cell is 16 * (rank + 4) + file + 4, both counted from 0: a1 is 64 + 4 = 68, h8 is 176 + 11 =
// 187.
constexpr int CELL_A1 = 68;
constexpr int CELL_C1 = 70;
constexpr int CELL_E1 = 72;
constexpr int CELL_G1 = 74;
constexpr int CELL_H1 = 75;
constexpr int CELL_A8 = 180;
constexpr int CELL_C8 = 182;
constexpr int CELL_E8 = 184;
constexpr int CELL_G8 = 186;
constexpr int CELL_H8 = 187;

// The promotion field for a letter of either case, or -1.
int promotion_field_of(char letter) {
  switch (letter) {
    case 'n': case 'N': return 0;
    case 'b': case 'B': return 1;
    case 'r': case 'R': return 2;
    case 'q': case 'Q': return 3;
    default: return -1;
  }
}

// The castling rook a king's step of two or more files along its rank names, or 0.
int castling_rook_for_step(const Board &board, int from, int to) {
  int side_index = to > from ? 0 : 1;
  return board.castle_rook[board.side * 2 + side_index];
}

bool is_long_king_step(const Board &board, int from, int to) {
  if ((board.cell[from] & KIND_KING) == 0 || board.cell[from] == CELL_OFFBOARD) return false;
  int files_apart = cell_col(to) - cell_col(from);
  // e1h1 is three files apart and so counts like e1g1. A one-file step stays as typed, since it
  // may be an ordinary king move; a castling rook right beside the king is recognised later by
  // move_parse's own-rook test.
  return cell_row(from) == cell_row(to) && (files_apart > 1 || files_apart < -1);
}

// The standard squares of a castling king, for an interface that does not play Chess960.
int standard_castling_target(int from, int to) {
  if (from == CELL_E1 && to == CELL_H1) return CELL_G1;
  if (from == CELL_E1 && to == CELL_A1) return CELL_C1;
  if (from == CELL_E8 && to == CELL_H8) return CELL_G8;
  if (from == CELL_E8 && to == CELL_A8) return CELL_C8;
  return to;
}

}  // namespace

int square_parse(const char *text) {
  // The tests run in order, so text that ends early is rejected before anything past its
  // terminator is read. 0 can mean failure because the lowest real cell is 68.
  if (text[0] < 'a' || text[0] > 'h') return 0;
  if (text[1] < '1' || text[1] > '8') return 0;
  if (text[2] != '\0') return 0;
  return cell_of(text[0] - 'a', text[1] - '1');
}

Move move_parse(const char *text, const Board &board) {
  std::size_t length = strnlen(text, MOVE_TEXT_ROOM);
  if (length != 4 && length != 5) return NO_MOVE_CODE;
  char from_text[3] = {text[0], text[1], '\0'};
  char to_text[3] = {text[2], text[3], '\0'};
  int from = square_parse(from_text);
  int to = square_parse(to_text);
  if (from == 0 || to == 0) return NO_MOVE_CODE;

  // This must precede the type tests below: castling is recognised by the rook standing on the
  // final target cell.
  if (is_long_king_step(board, from, to)) {
    to = castling_rook_for_step(board, from, to);
    if (to == 0) return NO_MOVE_CODE;
  }

  int type = MOVE_TYPE_ORDINARY;
  int promotion = 0;
  if (length == 5) {
    promotion = promotion_field_of(text[4]);
    if (promotion < 0) return NO_MOVE_CODE;
    type = MOVE_TYPE_PROMOTION;
  }

  int mover = board.cell[from];
  bool pawn = mover != CELL_OFFBOARD && (mover & KIND_PAWN_MASK) != 0;
  bool king = mover != CELL_OFFBOARD && (mover & KIND_KING) != 0;
  if (pawn && to == board.ep_target) {
    type = MOVE_TYPE_EN_PASSANT;
    promotion = 0;
  } else if (king && board.cell[to] == (KIND_ROOK | colour_bit(board.side))) {
    type = MOVE_TYPE_CASTLING;
    promotion = 0;
  }
  return static_cast<Move>(move_make(square_of_cell(from), square_of_cell(to), type) + (promotion << 12));
}

bool move_write(Move m, char *buffer, int size) {
  if (size < MOVE_TEXT_ROOM) return false;
  if (m == NULL_MOVE_CODE) {
    std::memcpy(buffer, "0000", 5);
    return true;
  }
  int from = move_from_cell(m);
  int to = move_to_cell(m);
  if (move_type(m) == MOVE_TYPE_CASTLING && !option_flag("UCI_Chess960")) to = standard_castling_target(from, to);
  square_write(from, buffer);
  // Overwrites the terminator left by the first square and ends the text after four characters,
  // unless a promotion letter follows.
  square_write(to, buffer + 2);
  if (move_type(m) == MOVE_TYPE_PROMOTION) {
    buffer[4] = "nbrq"[move_promotion_field(m)];
    buffer[5] = '\0';
  }
  return true;
}

void square_write(int cell, char *buffer) {
  buffer[0] = static_cast<char>('a' + cell_col(cell) - 4);
  buffer[1] = static_cast<char>('1' + cell_row(cell) - 4);
  buffer[2] = '\0';
}

void pv_write(const Move *moves, char *buffer) {
  int position = 0;
  buffer[0] = '\0';
  for (int i = 0; moves[i] != NO_MOVE_CODE; ++i) {
    int gap = position > 0 ? 1 : 0;
    // The move goes in after the gap first, and the space replaces the old terminator only once it
    // has fitted, so a refused move leaves no trailing space. With four-character moves, 102 fit:
    // they end at position 509, where too little room remains for another.
    if (!move_write(moves[i], buffer + position + gap, PV_TEXT_SIZE - position - gap)) break;
    if (gap) buffer[position] = ' ';
    position += gap + static_cast<int>(std::strlen(buffer + position + gap));
  }
  buffer[position] = '\0';
}

bool move_valid(int m) { return m != NO_MOVE_CODE && m != NULL_MOVE_CODE && m > 0 && m <= 0xFFFF; }
