// SPDX-License-Identifier: GPL-3.0-or-later
#include <initializer_list>

#include "board/board.h"

#include "board/attack.h"
#include "board/geometry.h"
#include "board/keys.h"
#include "board/psq.h"
#include "core/util.h"

// Builds a complete Board from FEN text and refuses texts or positions it cannot accept by ending
// the program. board_from_fen clears the board, then reads placement, side, castling, en passant
// and clock in that order, since the later fields are checked against the men and side already
// set. board_init_list then derives everything else from the cells: man lists, counts, sets,
// square scores, key history and keys. Its last step uses the finished lists and sets to test that
// the position is legal.
const char *const OPENING_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1";

// A FEN clock above this reads as this value. Beyond 100 only "more than 100"
// matters to the fifty-move rule, and the key history then keeps room for
// thousands of plies of game and search after the zero keys the clock implies.
constexpr int FEN_CLOCK_LIMIT = 101;

// Each castle_keep entry starts at 15, which keeps all four rights; fen_castle_letter later clears
// bits on the king and rook cells.
void board_reset_cells(Board &board) {
  for (int c = 0; c < 256; ++c) {
    board.cell[c] = CELL_OFFBOARD;
    board.castle_keep[c] = 15;
  }
  for (int s = 0; s < 64; ++s) board.cell[index64_to_cell[s]] = CELL_EMPTY;
  for (int i = 0; i < 4; ++i) board.castle_rook[i] = 0;
  board.side = -1;
  board.castle_rights = 0;
  board.ep_target = 0;
  board.halfmove_clock = 0;
}

[[noreturn]] static void fen_fail(int pos) { my_error_exit("board_from_fen(): bad FEN (pos=%d)\n", pos); }

[[noreturn]] static void position_fail() { my_error_exit("board_init_list(): illegal position\n"); }

// The closing NUL gives 0 like any other unknown character, so a text cut short fails in
// fen_read_placement before anything past its end is read.
static int fen_piece_code(char ch) {
  switch (ch) {
    case 'P': return PIECE_WHITE_PAWN;
    case 'p': return PIECE_BLACK_PAWN;
    case 'N': return PIECE_WHITE_KNIGHT;
    case 'n': return PIECE_BLACK_KNIGHT;
    case 'B': return PIECE_WHITE_BISHOP;
    case 'b': return PIECE_BLACK_BISHOP;
    case 'R': return PIECE_WHITE_ROOK;
    case 'r': return PIECE_BLACK_ROOK;
    case 'Q': return PIECE_WHITE_QUEEN;
    case 'q': return PIECE_BLACK_QUEEN;
    case 'K': return PIECE_WHITE_KING;
    case 'k': return PIECE_BLACK_KING;
    default: return 0;
  }
}

// Reads the placement field; returns the position after it, remembers each king.
static int fen_read_placement(Board &board, const char *text, int king_cell[2]) {
  int pos = 0;
  for (int rank = 7; rank >= 0; --rank) {
    int file = 0;
    while (file < 8) {
      char ch = text[pos];
      if (ch >= '1' && ch <= '8') {
        if (file + (ch - '0') > 8) fen_fail(pos);
        file += ch - '0';
      } else if (int piece = fen_piece_code(ch); piece != 0) {
        int cell = cell_of(file, rank);
        board.cell[cell] = piece;
        // A second king of one colour simply replaces the first here; colour_lists_build refuses
        // the position later.
        if (piece & KIND_KING) king_cell[colour_of(piece)] = cell;
        ++file;
      } else {
        fen_fail(pos);
      }
      ++pos;
    }
    if (rank > 0) {
      if (text[pos] != '/') fen_fail(pos);
      ++pos;
    }
  }
  return pos;
}

// For K/Q (k/q) with no rook in the corner, as Chess960 texts write them: the
// outermost rook of that colour beyond the king towards the corner, or 0.
static int fen_outer_rook(const Board &board, int king, int corner, int rook_code) {
  int step = corner > king ? 1 : -1;
  // Walks from the corner towards the king, so the outermost rook wins: with the king on e1, h1
  // empty and a rook on g1, K names g1. Both cells must be on one row, or the walk would miss the
  // king.
  for (int c = corner; c != king; c -= step) {
    if (board.cell[c] == rook_code) return c;
  }
  return 0;
}

// One castling letter at text[pos]: names the rook, sets the right and its keep bits.
static void fen_castle_letter(Board &board, char ch, int pos, const int king_cell[2]) {
  int colour, file;
  if (ch == 'K' || ch == 'Q' || (ch >= 'A' && ch <= 'H')) {
    colour = COLOUR_WHITE;
    file = ch == 'K' ? 7 : ch == 'Q' ? 0 : ch - 'A';
  } else if (ch == 'k' || ch == 'q' || (ch >= 'a' && ch <= 'h')) {
    colour = COLOUR_BLACK;
    file = ch == 'k' ? 7 : ch == 'q' ? 0 : ch - 'a';
  } else {
    fen_fail(pos);
  }
  int back_row = colour == COLOUR_WHITE ? 4 : 11;
  int king = king_cell[colour];
  int rook = cell_of(file, back_row - 4);
  int rook_code = KIND_ROOK | colour_bit(colour);
  // A king_cell of 0 means no king was read. The row test must come before fen_outer_rook, which
  // relies on it.
  if (king == 0 || cell_row(king) != back_row) fen_fail(pos);
  bool corner_letter = ch == 'K' || ch == 'Q' || ch == 'k' || ch == 'q';
  if (corner_letter && board.cell[rook] != rook_code) rook = fen_outer_rook(board, king, rook, rook_code);
  if (rook == 0 || board.cell[rook] != rook_code) fen_fail(pos);
  // Right 0 is the side of the higher files, right 1 the lower. A black rook on a8 with its king
  // on e8 gives bit 1 << 3, or 8.
  int right = rook > king ? 0 : 1;
  int bit = 1 << (2 * colour + right);
  board.castle_rights |= bit;
  board.castle_rook[2 * colour + right] = rook;
  // The king's cell loses the bits of both its rights, a rook's cell only its own. With both white
  // rights set, the king's mask is 12 and the rooks' masks are 14 and 13.
  board.castle_keep[king] &= ~bit;
  board.castle_keep[rook] &= ~bit;
}

// Keeps an en-passant target only when a pawn of the side to move can capture onto it.
static void fen_set_en_passant(Board &board, int target) {
  // Flipping the lowest row bit leads from the target to the pawn that passed it: e6 (row 9) gives
  // e5 (row 8), and e3 (row 6) gives e4 (row 7).
  int pushed = target ^ 16;
  int mine = pawn_of_colour[board.side];
  if (board.cell[target] == CELL_EMPTY && board.cell[pushed] == pawn_of_colour[board.side ^ 1] &&
      (board.cell[pushed - 1] == mine || board.cell[pushed + 1] == mine)) {
    board.ep_target = target;
  }
}

void board_from_fen(Board &board, const char *text) {
  board_reset_cells(board);
  int king_cell[2] = {0, 0};
  int pos = fen_read_placement(board, text, king_cell);

  if (text[pos] != ' ') fen_fail(pos);
  ++pos;
  if (text[pos] == 'w') {
    board.side = COLOUR_WHITE;
  } else if (text[pos] == 'b') {
    board.side = COLOUR_BLACK;
  } else {
    fen_fail(pos);
  }
  ++pos;
  if (text[pos] != ' ') fen_fail(pos);
  ++pos;

  if (text[pos] == '-') {
    ++pos;
    if (text[pos] != ' ') fen_fail(pos);
  } else {
    if (text[pos] == ' ') fen_fail(pos);
    // A text that ends inside this field stops here too, because fen_castle_letter refuses the
    // NUL.
    for (; text[pos] != ' '; ++pos) fen_castle_letter(board, text[pos], pos, king_cell);
  }
  ++pos;

  if (text[pos] == '-') {
    ++pos;
  } else {
    if (text[pos] < 'a' || text[pos] > 'h') fen_fail(pos);
    int file = text[pos] - 'a';
    ++pos;
    if (text[pos] != (board.side == COLOUR_WHITE ? '6' : '3')) fen_fail(pos);
    ++pos;
    fen_set_en_passant(board, cell_of(file, board.side == COLOUR_WHITE ? 5 : 2));
  }

  // The clock is optional and stays 0 when missing. Whatever follows it is not read.
  if (text[pos] == ' ' && text[pos + 1] >= '0' && text[pos + 1] <= '9') {
    int clock = 0;
    for (++pos; text[pos] >= '0' && text[pos] <= '9'; ++pos) {
      clock = clock * 10 + (text[pos] - '0');
      // Capping after every digit keeps a long number from overflowing: 250 goes 2, 25, then 101.
      if (clock > FEN_CLOCK_LIMIT) clock = FEN_CLOCK_LIMIT;
    }
    board.halfmove_clock = clock;
  }
  board_init_list(board);
}

// Stable insertion sort of one officer list by 6-kind, highest first.
static void officer_list_sort(Board &board, int colour) {
  int *list = board.officer[colour];
  int count = board.officer_count[colour];
  for (int i = 1; i < count; ++i) {
    int cell = list[i];
    int kind = piece_kind6[board.cell[cell]];
    int j = i;
    for (; j > 0 && piece_kind6[board.cell[list[j - 1]]] < kind; --j) list[j] = list[j - 1];
    list[j] = cell;
  }
  for (int i = 0; i < count; ++i) board.slot_of[list[i]] = i;
}

static void colour_lists_build(Board &board, int colour) {
  int bit = colour_bit(colour);
  int officers = 0, pawns = 0;
  for (int s = 0; s < 64; ++s) {
    int cell = index64_to_cell[s];
    int piece = board.cell[cell];
    if (piece == CELL_EMPTY) continue;
    // The range test comes first because the code is used as an index into piece_kind12.
    if (piece < 0 || piece > 255 || piece_kind12[piece] < 0) position_fail();
    if (!(piece & bit) || (piece & KIND_PAWN_MASK)) continue;
    if (officers == 16) position_fail();
    board.officer[colour][officers] = cell;
    board.slot_of[cell] = officers++;
    ++board.men_total;
    ++board.kind_count[piece_kind12[piece]];
  }
  if (board.kind_count[piece_kind12[KIND_KING | bit]] != 1) position_fail();
  board.officer[colour][officers] = 0;
  board.officer_count[colour] = officers;
  // Other code takes slot 0 as the king, so the sort must bring it there. The sort also rewrites
  // slot_of for the cells it moved.
  officer_list_sort(board, colour);

  for (int i = 0; i < 16; ++i) board.pawn_ranks[colour][i] = 0;
  int pawn = pawn_of_colour[colour];
  for (int s = 0; s < 64; ++s) {
    int cell = index64_to_cell[s];
    if (board.cell[cell] != pawn) continue;
    if (pawns == 8 || cell_is_back_rank[cell]) position_fail();
    board.pawn_cell[colour][pawns] = cell;
    board.slot_of[cell] = pawns++;
    ++board.men_total;
    ++board.kind_count[piece_kind12[pawn]];
    // Rank bits count from the pawn's own side, so a white pawn on e2 and a black one on e7 set
    // the same bit.
    board.pawn_ranks[colour][cell_col(cell)] |= line_bit[cell_row(cell) ^ rank_flip[colour]];
  }
  board.pawn_cell[colour][pawns] = 0;
  board.pawn_count[colour] = pawns;
  if (officers + pawns > 16) position_fail();
}

static void men_sets_build(Board &board) {
  for (uint64_t &men : board.men_of) men = 0;
  for (uint64_t &men : board.men_of_kind) men = 0;
  for (int s = 0; s < 64; ++s) {
    int piece = board.cell[index64_to_cell[s]];
    if (piece == CELL_EMPTY) continue;
    board.men_of[colour_of(piece)] |= uint64_t{1} << s;
    board.men_of_kind[piece_kind6[piece]] |= uint64_t{1} << s;
  }
}

// Sums both scores afresh by walking the lists to their closing zero, so the lists must already be
// built.
void board_psq_refresh(Board &board) {
  board.pst_opening = 0;
  board.pst_endgame = 0;
  for (int c = 0; c < 2; ++c) {
    for (const int *list : {board.officer[c], board.pawn_cell[c]}) {
      for (const int *m = list; *m != 0; ++m) {
        int kind = piece_kind12[board.cell[*m]], square = square_of_cell(*m);
        board.pst_opening += psq_opening[kind][square];
        board.pst_endgame += psq_endgame[kind][square];
      }
    }
  }
}

// Expects the cells, side, castling data, en-passant target and clock to be set. Counts are zeroed
// first because colour_lists_build adds to them for each colour in turn.
void board_init_list(Board &board) {
  for (int c = 0; c < 256; ++c) board.slot_of[c] = -1;
  board.men_total = 0;
  for (int i = 0; i < 12; ++i) board.kind_count[i] = 0;
  colour_lists_build(board, COLOUR_WHITE);
  colour_lists_build(board, COLOUR_BLACK);

  board.last_capture_to = 0;
  board_psq_refresh(board);
  // Must run before board_position_ok, whose attack test reads these sets.
  men_sets_build(board);
  if (board.halfmove_clock < 0) board.halfmove_clock = 0;
  if (board.halfmove_clock > FEN_CLOCK_LIMIT) board.halfmove_clock = FEN_CLOCK_LIMIT;
  // The keys of the plies before this position are unknown, so zeros stand in for them. A clock of
  // 3 fills entries 0 to 2 and sets history_len to 3, which keeps a look back over the whole clock
  // inside the history.
  for (int i = 0; i < board.halfmove_clock; ++i) board.key_history[i] = 0;
  board.history_len = board.halfmove_clock;

  board.key_full = key_of_board(board);
  board.key_pawns = key_pawns_of_board(board);
  board.key_material = key_material_of_board(board);
  if (board.side != COLOUR_WHITE && board.side != COLOUR_BLACK) position_fail();
  if (!board_position_ok(board)) position_fail();
}

// The side to move must not already attack the enemy king, for that would mean the other side had
// just left its king in check. move_gives_check relies on this too.
bool board_position_ok(const Board &board) {
  int enemy_king = board.officer[board.side ^ 1][0];
  return !attack_by_colour(board, board.side, enemy_king);
}
