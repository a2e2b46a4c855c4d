// SPDX-License-Identifier: GPL-3.0-or-later
#include <initializer_list>

#include "board/movegen.h"

#include "board/attack.h"
#include "board/attack_sets.h"
#include "board/rays.h"
#include "board/see.h"

namespace {

inline void list_add(MoveList &list, int from, int to, int type = MOVE_TYPE_ORDINARY) {
  list.entries[list.count++] = move_make(cell_to_index64[from], cell_to_index64[to], type);
}

// Promotion field values in the order queen, knight, rook, bishop.
constexpr int PROMOTION_ORDER[4] = {0xB000, 0x8000, 0xA000, 0x9000};

// The plain move fills only the low 12 bits, so OR can add type and piece together: 0xB000 is the
// promotion type 0x8000 plus field 3 in bits 12 and 13.
inline void list_add_promotions(MoveList &list, int from, int to) {
  Move base = move_make(cell_to_index64[from], cell_to_index64[to]);
  for (int p : PROMOTION_ORDER) list.entries[list.count++] = static_cast<Move>(base | p);
}

// Empty cells (0) and border cells (16) carry no colour bit, so this one test also rejects steps
// off the board.
inline bool is_enemy(int piece, int enemy_bit) { return piece & enemy_bit; }

// The busiest generators write through a local pointer and set the count once
// at the end: list.count is an int like the board's cells, so storing to it
// after each move would make the compiler load the cells again.
inline void put_move(Move *&out, int from_bits, int to) {
  *out++ = static_cast<Move>(from_bits + cell_to_index64[to]);
}

// Puts the start square in bits 6..11 once per man; put_move then only adds the destination.
inline int from_bits_of(int from) { return cell_to_index64[from] * 64; }

inline void put_promotions(Move *&out, int from, int to) {
  Move base = move_make(cell_to_index64[from], cell_to_index64[to]);
  for (int p : PROMOTION_ORDER) *out++ = static_cast<Move>(base | p);
}

inline void put_pawn_move(Move *&out, int from, int to) {
  // The table marks both end ranks, which is enough because a pawn can only move onto its last
  // one.
  if (cell_is_back_rank[to]) {
    put_promotions(out, from, to);
  } else {
    put_move(out, from_bits_of(from), to);
  }
}

// Makes one set of row numbers fit both colours: 5 is the row pawns start on, 7 the row a double
// step reaches, 10 the row before promotion. White's row 5 and Black's row 10 both give 5.
inline int relative_row(int cell, int colour) { return cell_row(cell) ^ rank_flip[colour]; }

// A slider captures the nearest man on a line when it is an enemy; the
// occupancy finds that man without walking the empty cells before it. Without
// a branch: the move is always written and kept only when it is a capture (a
// stand-in bit at the end of the scan serves an empty line, where no enemy is).
template <int STEP>
[[gnu::always_inline]] inline void line_capture(uint64_t occupied, uint64_t enemies, int square, Move *&out) {
  uint64_t men = RAYS.squares[ray_direction(STEP)][square] & occupied;
  int first = STEP > 0 ? __builtin_ctzll(men | (uint64_t{1} << 63)) : 63 - __builtin_clzll(men | 1);
  *out = static_cast<Move>(square * 64 + first);
  out += ((men & enemies) >> first) & 1;
}

// The steps are expanded from left to right, so the moves come out in the order in which the steps
// are listed.
template <int... STEPS>
inline void slider_captures(const Board &board, int from, Move *&out) {
  int square = cell_to_index64[from];
  uint64_t enemies = board.men_of[board.side ^ 1];
  (line_capture<STEPS>(board_occupancy(board), enemies, square, out), ...);
}

// Moves from one square onto each square of a set, lowest first: the order of a
// leaper's steps, which run in ascending cells.
inline void put_set(Move *&out, int from_bits, uint64_t targets) {
  for (; targets != 0; targets &= targets - 1) *out++ = static_cast<Move>(from_bits + __builtin_ctzll(targets));
}

// The change of square number along a unit step of the mailbox.
constexpr int square_delta(int step) {
  int rank = step > 8 ? 1 : step < -8 ? -1 : 0;
  return 8 * rank + step - 16 * rank;
}

// The empty squares of one line, nearest first: their number from the line's
// length up to its first man, then written without looking at the cells.
template <int STEP>
[[gnu::always_inline]] inline void line_quiets(uint64_t occupied, int square, Move *&out) {
  int first = ray_first_man<STEP>(occupied, square);
  int n = ray_length(STEP, square);
  if (first >= 0) n -= ray_length(STEP, first) + 1;
  int code = square * 64 + square;
  for (int k = 1; k <= n; ++k) *out++ = static_cast<Move>(code + k * square_delta(STEP));
}

template <int... STEPS>
inline void slider_quiets(const Board &board, int from, Move *&out) {
  int square = cell_to_index64[from];
  (line_quiets<STEPS>(board_occupancy(board), square, out), ...);
}

// Here the capture follows a run of quiet moves that already found the line's first
// man: a test of it costs less than the capture's branch-free form.
template <int STEP>
[[gnu::always_inline]] inline void line_moves(uint64_t occupied, uint64_t enemies, int square, Move *&out) {
  line_quiets<STEP>(occupied, square, out);
  int first = ray_first_man<STEP>(occupied, square);
  if (first >= 0 && ((enemies >> first) & 1)) *out++ = static_cast<Move>(square * 64 + first);
}

template <int... STEPS>
inline void slider_moves(const Board &board, int from, Move *&out) {
  int square = cell_to_index64[from];
  uint64_t enemies = board.men_of[board.side ^ 1];
  (line_moves<STEPS>(board_occupancy(board), enemies, square, out), ...);
}

}  // namespace

// May append four moves for one call, so a caller must not count moves by calls.
void gen_add_pawn_move(const Board &, MoveList &list, int from, int to) {
  if (cell_is_back_rank[to]) {
    list_add_promotions(list, from, to);
  } else {
    list_add(list, from, to);
  }
}

namespace {

// Whether a pawn of `colour` attacks an enemy man or stands one step from the
// last rank (its push may promote).
inline bool pawns_have_tactics(const Board &board, int colour, uint64_t enemies) {
  constexpr uint64_t NOT_FILE_A = ~0x0101010101010101u;
  constexpr uint64_t NOT_FILE_H = ~0x8080808080808080u;
  uint64_t pawns = board_men(board, colour, SET_PAWN);
  if (colour == COLOUR_WHITE) {
    uint64_t attacked = ((pawns & NOT_FILE_A) << 7) | ((pawns & NOT_FILE_H) << 9);
    return ((attacked & enemies) | (pawns & 0x00FF000000000000u)) != 0;
  }
  uint64_t attacked = ((pawns & NOT_FILE_A) >> 9) | ((pawns & NOT_FILE_H) >> 7);
  return ((attacked & enemies) | (pawns & 0xFF00u)) != 0;
}

}  // namespace

void gen_tactical(const Board &board, MoveList &list) {
  const int *cells = board.cell;
  int colour = board.side;
  int enemy_bit = colour_bit(colour ^ 1);
  Move *out = list.entries + list.count;
  uint64_t enemies = board.men_of[colour ^ 1];
  for (const int *o = board.officer[colour]; *o != 0; ++o) {
    int from = *o;
    int square = cell_to_index64[from];
    switch (kind_of(cells[from])) {
      case KIND_KNIGHT: put_set(out, square * 64, knight_attacks(square) & enemies); break;
      case KIND_BISHOP: slider_captures<-17, -15, 15, 17>(board, from, out); break;
      case KIND_ROOK: slider_captures<-16, -1, 1, 16>(board, from, out); break;
      case KIND_QUEEN: slider_captures<-17, -16, -15, -1, 1, 15, 16, 17>(board, from, out); break;
      default: put_set(out, square * 64, king_attacks(square) & enemies); break;
    }
  }
  // Most boards give no pawn a capture or a promotion: one test of the sets
  // spares the walk over the pawns.
  if (!pawns_have_tactics(board, colour, enemies)) {
    list.count = static_cast<int>(out - list.entries);
    return;
  }
  int push = pawn_push[colour];
  for (const int *p = board.pawn_cell[colour]; *p != 0; ++p) {
    int from = *p;
    int ahead = from + push;
    // Most pawns capture nothing: one test of the set spares the look at both cells.
    if (pawn_attacks(colour, cell_to_index64[from]) & enemies) {
      if (is_enemy(cells[ahead - 1], enemy_bit)) put_pawn_move(out, from, ahead - 1);
      if (is_enemy(cells[ahead + 1], enemy_bit)) put_pawn_move(out, from, ahead + 1);
    }
    if (cell_is_back_rank[ahead] && cells[ahead] == CELL_EMPTY) put_promotions(out, from, ahead);
  }
  list.count = static_cast<int>(out - list.entries);
}

void gen_en_passant(const Board &board, MoveList &list) {
  if (board.ep_target == 0) return;
  int target = board.ep_target;
  int pawn = pawn_of_colour[board.side];
  // One push back from the target stands the pawn to be taken, and a capturing pawn must be next
  // to it. For White with target 152 that is 136, with capturers on 137 and 135.
  int beside = target - pawn_push[board.side];
  if (board.cell[beside + 1] == pawn) list_add(list, beside + 1, target, MOVE_TYPE_EN_PASSANT);
  if (board.cell[beside - 1] == pawn) list_add(list, beside - 1, target, MOVE_TYPE_EN_PASSANT);
}

// Whether the castling with the rook on `rook` is free and its king path unattacked.
static bool castle_path_ok(const Board &board, int king, int rook, bool king_side) {
  // The king's and rook's target cells follow the same rule as castle_targets in move.cpp, and the
  // two must agree.
  int base = board.side == COLOUR_WHITE ? 64 : 176;
  int king_to = base + (king_side ? 10 : 6);
  int rook_to = base + (king_side ? 9 : 7);
  int enemy = board.side ^ 1;
  if (king != king_to) {
    int step = king_to > king ? 1 : -1;
    // The walk starts one cell beyond the king, so a check on its present cell goes unnoticed
    // here; gen_legal_all answers checks through gen_escapes before castling comes up. The
    // castling rook does not block, as it moves too, and the end test comes last so that the
    // target cell is examined as well.
    for (int at = king + step;; at += step) {
      if (at != rook && board.cell[at] != CELL_EMPTY) return false;
      if (attack_by_colour(board, enemy, at)) return false;
      if (at == king_to) break;
    }
  }
  if (rook != rook_to) {
    int step = rook_to > rook ? 1 : -1;
    // The rook's way must be empty but may be attacked. On the queen side it covers a cell the
    // king does not cross: from 68 to 71 the rook passes 69, while the king from 72 to 70 only
    // meets 71 and 70.
    for (int at = rook + step;; at += step) {
      if (at != king && board.cell[at] != CELL_EMPTY) return false;
      if (at == rook_to) break;
    }
  }
  return true;
}

// Castling moves that pass the path tests, king side first.
static int castles_available(const Board &board, Move out[2]) {
  int count = 0;
  int colour = board.side;
  int rights = board.castle_rights >> (2 * colour);
  if (!(rights & CASTLE_SIDE_MASK)) return 0;
  int king = board.officer[colour][0];
  for (int right = 0; right < 2; ++right) {
    if (!(rights & (1 << right))) continue;
    int rook = board.castle_rook[2 * colour + right];
    if (castle_path_ok(board, king, rook, right == 0)) {
      out[count++] = move_make(cell_to_index64[king], cell_to_index64[rook], MOVE_TYPE_CASTLING);
    }
  }
  return count;
}

void gen_castling(const Board &board, MoveList &list) {
  Move castles[2];
  int count = castles_available(board, castles);
  for (int i = 0; i < count; ++i) list.entries[list.count++] = castles[i];
}

void gen_silent(const Board &board, MoveList &list) {
  const int *cells = board.cell;
  int colour = board.side;
  Move *out = list.entries + list.count;
  uint64_t empty = ~board_occupancy(board);
  for (const int *o = board.officer[colour]; *o != 0; ++o) {
    int from = *o;
    int square = cell_to_index64[from];
    switch (kind_of(cells[from])) {
      case KIND_KNIGHT: put_set(out, square * 64, knight_attacks(square) & empty); break;
      case KIND_BISHOP: slider_quiets<-17, -15, 15, 17>(board, from, out); break;
      case KIND_ROOK: slider_quiets<-16, -1, 1, 16>(board, from, out); break;
      case KIND_QUEEN: slider_quiets<-17, -16, -15, -1, 1, 15, 16, 17>(board, from, out); break;
      default: put_set(out, square * 64, king_attacks(square) & empty); break;
    }
  }
  int push = pawn_push[colour];
  for (const int *p = board.pawn_cell[colour]; *p != 0; ++p) {
    int from = *p;
    int ahead = from + push;
    if (cells[ahead] != CELL_EMPTY || cell_is_back_rank[ahead]) continue;
    int from_bits = from_bits_of(from);
    put_move(out, from_bits, ahead);
    if (relative_row(from, colour) == 5 && cells[ahead + push] == CELL_EMPTY) put_move(out, from_bits, ahead + push);
  }
  list.count = static_cast<int>(out - list.entries);
}

void gen_ordinary(const Board &board, MoveList &list) {
  const int *cells = board.cell;
  int colour = board.side;
  int enemy_bit = colour_bit(colour ^ 1);
  uint64_t free = ~board.men_of[colour];
  Move *out = list.entries + list.count;
  for (const int *o = board.officer[colour]; *o != 0; ++o) {
    int from = *o;
    int square = cell_to_index64[from];
    // Each line of a slider: its quiet moves nearest first, then its capture.
    switch (kind_of(cells[from])) {
      case KIND_KNIGHT: put_set(out, square * 64, knight_attacks(square) & free); break;
      case KIND_BISHOP: slider_moves<-17, -15, 15, 17>(board, from, out); break;
      case KIND_ROOK: slider_moves<-16, -1, 1, 16>(board, from, out); break;
      case KIND_QUEEN: slider_moves<-17, -16, -15, -1, 1, 15, 16, 17>(board, from, out); break;
      default: put_set(out, square * 64, king_attacks(square) & free); break;
    }
  }
  list.count = static_cast<int>(out - list.entries);
  int push = pawn_push[colour];
  for (const int *p = board.pawn_cell[colour]; *p != 0; ++p) {
    int from = *p;
    int ahead = from + push;
    if (is_enemy(cells[ahead - 1], enemy_bit)) gen_add_pawn_move(board, list, from, ahead - 1);
    if (is_enemy(cells[ahead + 1], enemy_bit)) gen_add_pawn_move(board, list, from, ahead + 1);
    if (cells[ahead] != CELL_EMPTY) continue;
    gen_add_pawn_move(board, list, from, ahead);
    if (relative_row(from, colour) == 5 && cells[ahead + push] == CELL_EMPTY) list_add(list, from, ahead + push);
  }
}

void gen_pseudo_all(const Board &board, MoveList &list) {
  list.count = 0;
  gen_ordinary(board, list);
  gen_en_passant(board, list);
  gen_castling(board, list);
}

void gen_legal_all(Board &board, MoveList &list) {
  CheckInfo info;
  // In check, gen_escapes tests each move as it finds it, so no filter follows. Without a check it
  // is cheaper to generate everything and let list_keep_legal drop the bad moves.
  if (attack_find_checkers(board, info) > 0) {
    // gen_escapes appends, so the list has to be emptied first.
    list.count = 0;
    gen_escapes(board, list, info, true, false);
    return;
  }
  gen_pseudo_all(board, list);
  list_keep_legal(list, board);
}

namespace {

// Shared state of one evasion run: where moves go and whether to stop at the first.
struct EscapeRun {
  Board &board;
  MoveList &list;
  // When set, a move is recorded only after a test that the own king is out of attack.
  bool legal;
  // When set, the search ends at the first move found and nothing is written to the list.
  bool stop;
  // Separate from the helpers' return value, which only says whether to stop: false means carry
  // on, even after a move was added.
  bool found;
};

// Appends a pawn move (promoting on the last rank) or notes that one exists.
inline bool escape_pawn(EscapeRun &run, int from, int to) {
  // A pinned man can be dismissed outright: the only cells open to it lie on its own pin line,
  // which does not cross the line of another checker.
  if (run.legal && attack_is_pinned(run.board, from, run.board.side)) return false;
  run.found = true;
  if (run.stop) return true;
  gen_add_pawn_move(run.board, run.list, from, to);
  return false;
}

inline bool escape_add(EscapeRun &run, int from, int to, int type = MOVE_TYPE_ORDINARY) {
  run.found = true;
  if (run.stop) return true;
  list_add(run.list, from, to, type);
  return false;
}

// An en-passant capture that removes the checker, tested on the board when legal.
bool escape_en_passant(EscapeRun &run, int from) {
  // Both pawns vanish from their cells at once, which can open a line that a pin test on one man
  // does not show. The capture is therefore played and the king's cell tested.
  Move m = move_make(cell_to_index64[from], cell_to_index64[run.board.ep_target], MOVE_TYPE_EN_PASSANT);
  if (run.legal) {
    // Kept in a local because board_play changes the side to move.
    int colour = run.board.side;
    MoveUndo undo;
    board_play(run.board, undo, m);
    bool safe = !attack_by_colour(run.board, colour ^ 1, run.board.officer[colour][0]);
    board_unplay(run.board, undo, m);
    if (!safe) return false;
  }
  run.found = true;
  if (run.stop) return true;
  run.list.entries[run.list.count++] = m;
  return false;
}

// Officers other than the king that can move onto `to` (capture or block).
bool escape_officers_to(EscapeRun &run, int to) {
  const Board &board = run.board;
  int colour = board.side;
  uint64_t movers = attack_officers_on(board, colour, square_of_cell(to));
  // The set says who reaches `to`; the list gives the order.
  for (const int *o = board.officer[colour] + 1; movers != 0; ++o) {
    int from = *o;
    uint64_t bit = square_set(square_of_cell(from));
    if (!(movers & bit)) continue;
    movers ^= bit;
    if (run.legal && attack_is_pinned(board, from, colour)) continue;
    if (escape_add(run, from, to)) return true;
  }
  return false;
}

bool escape_king_moves(EscapeRun &run, const CheckInfo &info) {
  const Board &board = run.board;
  int colour = board.side;
  int king = board.officer[colour][0];
  int enemy_bit = colour_bit(colour ^ 1);
  for (const int *s = queen_steps; *s != 0; ++s) {
    bool away = false;
    for (int i = 0; i < info.count; ++i) {
      // The steps point from the king to the checker. Stepping the opposite way stays on the
      // checker's line, but attack_by_colour would miss that, because the king still stands on its
      // old cell and shields the new one. With the king on 104 and a rook on 168 the step is 16,
      // so 88 is refused. A step of 0 means no line.
      if (info.steps[i] != 0 && *s == -info.steps[i]) away = true;
    }
    if (away) continue;
    int to = king + *s;
    int target = board.cell[to];
    // Drops own men and border cells together, since neither carries the enemy bit.
    if (target != CELL_EMPTY && !(target & enemy_bit)) continue;
    if (run.legal && attack_by_colour(board, colour ^ 1, to)) continue;
    if (escape_add(run, king, to)) return true;
  }
  return false;
}

bool escape_captures(EscapeRun &run, int checker) {
  const Board &board = run.board;
  int colour = board.side;
  int pawn = pawn_of_colour[colour];
  // Looks backwards from the checker: a pawn that can take it stands one push behind and one
  // column to either side.
  int behind = checker - pawn_push[colour];
  for (int from : {behind + 1, behind - 1}) {
    if (board.cell[from] == pawn && escape_pawn(run, from, checker)) return true;
  }
  // En passant helps here only when the checker is the pawn that just made the double step. With
  // target 104 that pawn stands on 120.
  if (board.ep_target != 0 && checker == (board.ep_target ^ 16)) {
    int beside = board.ep_target - pawn_push[colour];
    for (int from : {beside + 1, beside - 1}) {
      if (board.cell[from] == pawn && escape_en_passant(run, from)) return true;
    }
  }
  return escape_officers_to(run, checker);
}

bool escape_blocks(EscapeRun &run, int king, int checker, int step) {
  const Board &board = run.board;
  int colour = board.side;
  int pawn = pawn_of_colour[colour];
  int push = pawn_push[colour];
  // Visits the cells strictly between king and checker; with the checker next to the king the loop
  // does not run.
  for (int at = king + step; at != checker; at += step) {
    if (board.cell[at - push] == pawn) {
      // A double step can end only on relative row 7 and needs the cell it passes to be empty. It
      // is tried only when no own pawn stands directly behind, since such a pawn would block it.
      if (escape_pawn(run, at - push, at)) return true;
    } else if (relative_row(at, colour) == 7 && board.cell[at - push] == CELL_EMPTY &&
               board.cell[at - 2 * push] == pawn) {
      if (escape_pawn(run, at - 2 * push, at)) return true;
    }
    if (escape_officers_to(run, at)) return true;
  }
  return false;
}

}  // namespace

// Appends the answers to a check, king moves first, then captures of the checker, then blocks. The
// info must describe this very position and hold at least one checker. The result is true only if
// stop is set and a move exists; with stop clear it is false even when moves were written.
bool gen_escapes(Board &board, MoveList &list, const CheckInfo &info, bool legal, bool stop) {
  EscapeRun run{board, list, legal, stop, false};
  if (escape_king_moves(run, info)) return true;
  // Against two checkers no capture or block can deal with both, so the king moves are all there
  // is.
  if (info.count >= 2) return run.found && stop;
  int checker = info.cells[0];
  if (escape_captures(run, checker)) return true;
  // A step of 0 marks a checker without a line, which cannot be blocked.
  if (info.steps[0] != 0 && escape_blocks(run, board.officer[board.side][0], checker, info.steps[0])) return true;
  return run.found && stop;
}

bool board_has_escape(Board &board, const CheckInfo &info) {
  // Only there to satisfy the call: in stop mode gen_escapes writes no entries.
  MoveList scratch;
  scratch.count = 0;
  return gen_escapes(board, scratch, info, true, true);
}

// Men of the side to move that shield the enemy king from one of its own sliders.
static int discovery_candidates(const Board &board, int enemy_king, int out[16]) {
  int colour = board.side;
  int own_bit = colour_bit(colour);
  int king_square = square_of_cell(enemy_king);
  // Only sliders on the king's lines of their own kind can uncover a check.
  uint64_t sliders = (LEAPER_SETS.diagonals[king_square] & board_diagonal_men(board, colour)) |
                     (LEAPER_SETS.straights[king_square] & board_straight_men(board, colour));
  int count = 0;
  for (const int *o = board.officer[colour] + 1; sliders != 0; ++o) {
    int from = *o;
    uint64_t bit = square_set(square_of_cell(from));
    if (!(sliders & bit)) continue;
    sliders ^= bit;
    int blocker = board_lone_man_between(board, from, enemy_king);
    if (blocker != 0 && (board.cell[blocker] & own_bit) && count < 16) out[count++] = blocker;
  }
  return count;
}

static bool in_cells(const int *cells, int count, int cell) {
  for (int i = 0; i < count; ++i) {
    if (cells[i] == cell) return true;
  }
  return false;
}

// Quiet moves of a shielding man that leave its line to the enemy king.
static void discovery_moves(const Board &board, MoveList &list, int from, int enemy_king) {
  const int *cells = board.cell;
  int colour = board.side;
  int piece = cells[from];
  int line = line_step[enemy_king - from];
  if (piece & KIND_PAWN_MASK) {
    int push = pawn_push[colour];
    int ahead = from + push;
    if (relative_row(from, colour) == 10 || cells[ahead] != CELL_EMPTY) return;
    if (line_step[enemy_king - ahead] == line) return;
    list_add(list, from, ahead);
    if (relative_row(from, colour) == 5 && cells[ahead + push] == CELL_EMPTY) list_add(list, from, ahead + push);
    return;
  }
  const int *steps = piece_steps[piece];
  if (piece & KIND_SLIDER_MASK) {
    for (; *steps != 0; ++steps) {
      for (int to = from + *steps; cells[to] == CELL_EMPTY; to += *steps) list_add(list, from, to);
    }
    return;
  }
  for (; *steps != 0; ++steps) {
    int to = from + *steps;
    if (cells[to] == CELL_EMPTY && line_step[enemy_king - to] != line) list_add(list, from, to);
  }
}

inline int cell_shade(int cell) { return (cell_row(cell) + cell_col(cell)) & 1; }

// The empty squares from which each kind of man would attack the enemy king.
struct CheckSquares {
  uint64_t knight;
  uint64_t diagonal;
  uint64_t straight;
};

// Moves onto the empty squares of one line of a slider that are in `targets`, nearest first.
[[gnu::always_inline]] static inline void line_moves_onto(const Board &board, MoveList &list, int from, int step,
                                                          uint64_t targets) {
  int square = square_of_cell(from);
  int direction = ray_direction(step);
  uint64_t line = RAYS.squares[direction][square];
  int first = ray_nearest(line & board_occupancy(board), step);
  if (first >= 0) line ^= RAYS.squares[direction][first] | square_set(first);
  uint64_t hits = line & targets;
  int from_bits = from_bits_of(from);
  while (hits != 0) {
    int to = ray_nearest(hits, step);
    hits ^= square_set(to);
    list.entries[list.count++] = static_cast<Move>(from_bits + to);
  }
}

// Quiet moves of a non-shielding officer onto cells from which it attacks the enemy king.
static void direct_check_moves(const Board &board, MoveList &list, int from, int enemy_king,
                               const CheckSquares &checks) {
  int piece = board.cell[from];
  // A bishop keeps the shade of its cell and a knight's check comes from a
  // cell two moves of its own away: both need a king on the shade they stand on.
  bool same_shade = cell_shade(from) == cell_shade(enemy_king);
  if ((piece & (KIND_BISHOP | KIND_KNIGHT)) && !(piece & KIND_ROOK) && !same_shade) return;
  int square = square_of_cell(from);
  if (!(piece & KIND_SLIDER_MASK)) {
    // Knight steps in ascending cells are ascending squares.
    uint64_t hits = knight_attacks(square) & checks.knight;
    for (int from_bits = from_bits_of(from); hits != 0; hits &= hits - 1) {
      list.entries[list.count++] = static_cast<Move>(from_bits + __builtin_ctzll(hits));
    }
    return;
  }
  uint64_t occupied = board_occupancy(board);
  uint64_t targets = 0, reach = 0;
  if (piece & KIND_BISHOP) {
    targets |= checks.diagonal;
    reach |= bishop_attacks(occupied, square);
  }
  if (piece & KIND_ROOK) {
    targets |= checks.straight;
    reach |= rook_attacks(occupied, square);
  }
  if ((reach & targets) == 0) return;
  for (const int *step = piece_steps[piece]; *step != 0; ++step) line_moves_onto(board, list, from, *step, targets);
}

// gen_silent's moves onto the squares of `onto` for the mover's kind (SET_*),
// and every quiet move of the men in `any_from`, in gen_silent's order.
void gen_silent_onto(const Board &board, MoveList &list, const uint64_t onto[6], uint64_t any_from) {
  const int *cells = board.cell;
  int colour = board.side;
  uint64_t empty = ~board_occupancy(board);
  for (const int *o = board.officer[colour]; *o != 0; ++o) {
    int from = *o;
    int piece = cells[from];
    int square = cell_to_index64[from];
    uint64_t targets = ((any_from >> square) & 1) != 0 ? ~uint64_t{0} : onto[piece_kind6[piece]];
    if (targets == 0) continue;
    if (piece & KIND_SLIDER_MASK) {
      for (const int *step = piece_steps[piece]; *step != 0; ++step) line_moves_onto(board, list, from, *step, targets);
      continue;
    }
    uint64_t hits = (kind_of(piece) == KIND_KNIGHT ? knight_attacks(square) : king_attacks(square)) & empty & targets;
    for (int from_bits = square * 64; hits != 0; hits &= hits - 1) {
      list.entries[list.count++] = static_cast<Move>(from_bits + __builtin_ctzll(hits));
    }
  }
  uint64_t pawns = board_men(board, colour, SET_PAWN);
  uint64_t ahead = colour == COLOUR_WHITE ? (pawns << 8) | (pawns << 16) : (pawns >> 8) | (pawns >> 16);
  if ((ahead & onto[SET_PAWN]) == 0 && (pawns & any_from) == 0) return;
  int push = pawn_push[colour];
  for (const int *p = board.pawn_cell[colour]; *p != 0; ++p) {
    int from = *p;
    int step = from + push;
    if (cells[step] != CELL_EMPTY || cell_is_back_rank[step]) continue;
    uint64_t targets = ((any_from >> cell_to_index64[from]) & 1) != 0 ? ~uint64_t{0} : onto[SET_PAWN];
    if ((targets >> cell_to_index64[step]) & 1) list_add(list, from, step);
    int twice = step + push;
    if (relative_row(from, colour) == 5 && cells[twice] == CELL_EMPTY && ((targets >> cell_to_index64[twice]) & 1)) {
      list_add(list, from, twice);
    }
  }
}

void gen_silent_checks(const Board &board, MoveList &list) {
  int colour = board.side;
  int enemy_king = board.officer[colour ^ 1][0];
  int candidates[16];
  int count = discovery_candidates(board, enemy_king, candidates);
  for (int i = 0; i < count; ++i) discovery_moves(board, list, candidates[i], enemy_king);

  // A king alone (pawn endings) gives no direct check: no lines to look along.
  if (board.officer_count[colour] > 1) {
    uint64_t occupied = board_occupancy(board);
    int king_square = square_of_cell(enemy_king);
    CheckSquares checks{knight_attacks(king_square) & ~occupied, bishop_attacks(occupied, king_square) & ~occupied,
                        rook_attacks(occupied, king_square) & ~occupied};
    for (const int *o = board.officer[colour] + 1; *o != 0; ++o) {
      if (!in_cells(candidates, count, *o)) direct_check_moves(board, list, *o, enemy_king, checks);
    }
  }

  const int *cells = board.cell;
  int pawn = pawn_of_colour[colour];
  int push = pawn_push[colour];
  for (int to : {enemy_king - push + 1, enemy_king - push - 1}) {
    if (cells[to] != CELL_EMPTY) continue;
    int one = to - push, two = to - 2 * push;
    if (cells[one] == pawn) {
      list_add(list, one, to);
    } else if (cells[one] == CELL_EMPTY && cells[two] == pawn && relative_row(two, colour) == 5) {
      list_add(list, two, to);
    }
  }
}

void gen_checking_castles(Board &board, MoveList &list) {
  Move castles[2];
  int count = castles_available(board, castles);
  // Read before the move is played, because the side changes with it.
  int colour = board.side;
  for (int i = 0; i < count; ++i) {
    MoveUndo undo;
    board_play(board, undo, castles[i]);
    // Castling moves two men and can open lines as well, so the check is looked up on the board
    // after playing it instead of being worked out from the geometry.
    bool check = attack_by_colour(board, colour, board.officer[colour ^ 1][0]);
    board_unplay(board, undo, castles[i]);
    if (check) list.entries[list.count++] = castles[i];
  }
}

void gen_advanced_pushes(const Board &board, MoveList &list) {
  int colour = board.side;
  // Most boards have no pawn on the sixth or seventh rank: no walk over the pawns.
  uint64_t advanced = colour == COLOUR_WHITE ? 0x00FFFF0000000000u : 0x0000000000FFFF00u;
  if ((board_men(board, colour, SET_PAWN) & advanced) == 0) return;
  int push = pawn_push[colour];
  for (const int *p = board.pawn_cell[colour]; *p != 0; ++p) {
    int from = *p;
    int row = relative_row(from, colour);
    if (row != 9 && row != 10) continue;
    int to = from + push;
    if (board.cell[to] != CELL_EMPTY) continue;
    if (see_at_least(move_make(cell_to_index64[from], cell_to_index64[to]), board, 0)) {
      gen_add_pawn_move(board, list, from, to);
    }
  }
}

// Starts the list afresh and fills it in a fixed order. Apart from the path test for castling,
// whether the own king is left in check is not examined here.
void gen_check_candidates(Board &board, MoveList &list) {
  list.count = 0;
  gen_silent_checks(board, list);
  gen_checking_castles(board, list);
  gen_advanced_pushes(board, list);
}

// Sorts moves and scores together by insertion, highest score first. The scores have to be filled
// in beforehand.
void list_order_by_score(MoveList &list) {
  int count = list.count;
  if (count < 2) return;
  if (count > 255) count = 255;  // the sentinel needs the slot after the last move
  // The lowest 16-bit value: no score is below it, so the inner loop stops there without testing
  // the index.
  list.scores[count] = -32768;
  // Works from the back, so the part behind i is already in order. Scores 5, 9, 7 keep 9 before 7
  // and then carry 5 past both, giving 9, 7, 5.
  for (int i = count - 2; i >= 0; --i) {
    Move m = list.entries[i];
    int16_t v = list.scores[i];
    int j = i;
    // Strictly less, so moves with equal scores keep the order in which they were generated.
    for (; v < list.scores[j + 1]; ++j) {
      list.entries[j] = list.entries[j + 1];
      list.scores[j] = list.scores[j + 1];
    }
    list.entries[j] = m;
    list.scores[j] = v;
  }
}

namespace {

constexpr uint64_t FILE_A_SET = 0x0101010101010101u;
constexpr uint64_t FILE_H_SET = FILE_A_SET << 7;
constexpr uint64_t RANK_1_SET = 0xFFu;
constexpr uint64_t RANK_8_SET = RANK_1_SET << 56;

// Moves onto a set of squares: four for each promotion square.
[[gnu::always_inline]] inline int pawn_move_count(uint64_t targets, uint64_t back_rank) {
  return set_count(targets) + 3 * set_count(targets & back_rank);
}

// The pawns' pushes and captures by set: pawns that are not pinned cannot
// uncover their king, so each of their moves counts.
[[gnu::always_inline]] inline int free_pawn_moves(const Board &board, uint64_t pawns) {
  uint64_t empty = ~board_occupancy(board);
  uint64_t enemies = board.men_of[board.side ^ 1];
  if (board.side == COLOUR_WHITE) {
    uint64_t single = (pawns << 8) & empty;
    uint64_t twice = ((single & (RANK_1_SET << 16)) << 8) & empty;
    uint64_t left = ((pawns & ~FILE_A_SET) << 7) & enemies;
    uint64_t right = ((pawns & ~FILE_H_SET) << 9) & enemies;
    return pawn_move_count(single, RANK_8_SET) + set_count(twice) + pawn_move_count(left, RANK_8_SET) +
           pawn_move_count(right, RANK_8_SET);
  }
  uint64_t single = (pawns >> 8) & empty;
  uint64_t twice = ((single & (RANK_1_SET << 40)) >> 8) & empty;
  uint64_t left = ((pawns & ~FILE_A_SET) >> 9) & enemies;
  uint64_t right = ((pawns & ~FILE_H_SET) >> 7) & enemies;
  return pawn_move_count(single, RANK_1_SET) + set_count(twice) + pawn_move_count(left, RANK_1_SET) +
         pawn_move_count(right, RANK_1_SET);
}

// One pawn's moves as gen_ordinary lists them.
void put_pawn_moves(const Board &board, int from, Move *&out) {
  const int *cells = board.cell;
  int colour = board.side;
  int enemy_bit = colour_bit(colour ^ 1);
  int push = pawn_push[colour];
  int ahead = from + push;
  if (is_enemy(cells[ahead - 1], enemy_bit)) put_pawn_move(out, from, ahead - 1);
  if (is_enemy(cells[ahead + 1], enemy_bit)) put_pawn_move(out, from, ahead + 1);
  if (cells[ahead] != CELL_EMPTY) return;
  put_pawn_move(out, from, ahead);
  if (relative_row(from, colour) == 5 && cells[ahead + push] == CELL_EMPTY) put_move(out, from_bits_of(from), ahead + push);
}

// gen_legal_all's count for a side not in check. The moves of the king and of
// pinned men, en passant and castling are listed and tested as the legality
// filter tests them; every other man's moves are counted by its set.
[[gnu::always_inline]] inline int unchecked_legal_count(Board &board) {
  int colour = board.side;
  PinCache pins = {attack_pinned_men(board), true};
  uint64_t occupied = board_occupancy(board);
  uint64_t free = ~board.men_of[colour];
  MoveList careful;
  Move *out = careful.entries;
  const int *officers = board.officer[colour];
  int king_square = cell_to_index64[officers[0]];
  put_set(out, king_square * 64, king_attacks(king_square) & free);
  int count = 0;
  for (const int *o = officers + 1; *o != 0; ++o) {
    int square = cell_to_index64[*o];
    uint64_t targets;
    switch (kind_of(board.cell[*o])) {
      case KIND_KNIGHT: targets = knight_attacks(square); break;
      case KIND_BISHOP: targets = bishop_attacks(occupied, square); break;
      case KIND_ROOK: targets = rook_attacks(occupied, square); break;
      default: targets = queen_attacks(occupied, square); break;
    }
    targets &= free;
    if (pins.pinned & square_set(square)) {
      put_set(out, square * 64, targets);
    } else {
      count += set_count(targets);
    }
  }
  uint64_t pawns = board_men(board, colour, SET_PAWN);
  count += free_pawn_moves(board, pawns & ~pins.pinned);
  for (uint64_t pinned = pawns & pins.pinned; pinned != 0; pinned &= pinned - 1) {
    put_pawn_moves(board, cell_of_square(__builtin_ctzll(pinned)), out);
  }
  careful.count = static_cast<int>(out - careful.entries);
  gen_en_passant(board, careful);
  gen_castling(board, careful);
  for (int i = 0; i < careful.count; ++i) count += move_is_legal_pinned(careful.entries[i], board, pins);
  return count;
}

[[gnu::target("popcnt")]] int unchecked_legal_count_popcnt(Board &board) { return unchecked_legal_count(board); }
int unchecked_legal_count_portable(Board &board) { return unchecked_legal_count(board); }

bool processor_counts_bits() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt");
}

const bool PROCESSOR_COUNTS_BITS = processor_counts_bits();

}  // namespace

int gen_legal_count(Board &board) {
  CheckInfo info;
  if (attack_find_checkers(board, info) > 0) {
    MoveList list;
    list.count = 0;
    gen_escapes(board, list, info, true, false);
    return list.count;
  }
  return PROCESSOR_COUNTS_BITS ? unchecked_legal_count_popcnt(board) : unchecked_legal_count_portable(board);
}
