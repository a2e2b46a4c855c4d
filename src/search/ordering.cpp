// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/ordering.h"

#include <cstring>

#include "board/attack_sets.h"
#include "board/see.h"

// Two quiet moves per ply that were best at nodes there, the newest first; killer_note keeps the
// two different.
Move killer_moves[256][2];
// Indexed by history_index, 12 kinds of men times 64 target squares, like the two tables below.
// This one only orders quiet moves; hits and tries give the success ratio by which the search
// reduces and prunes.
uint16_t order_history[768];
uint16_t history_hits[768];
uint16_t history_tries[768];
// Filled by ordering_reset, which must run before the first picker: an entry of 0 ends a picker,
// so an empty table would yield no moves outside check.
int stage_table[256];

namespace {

// A counter that reaches this is halved, which keeps recent results weighty and the counter within
// 16 bits.
constexpr int HISTORY_LIMIT = 16384;
// The same as the ratio of a quiet move that cut on every try.
constexpr int RATIO_OTHER_STAGE = 16384;
// Puts quiet moves at -24000 and up, below the killers at 4 and 3, while the sum still fits a
// 16-bit score.
constexpr int HISTORY_BASE = 24000;
constexpr int SCORE_HASH_MOVE = 32766;
constexpr int SCORE_WINNING_BONUS = 4000;
// A losing capture with a rank below 4000 lands under -24000 and so behind every quiet move.
constexpr int SCORE_LOSING_MALUS = 28000;
constexpr int SCORE_KILLER_FIRST = 4;
constexpr int SCORE_KILLER_SECOND = 3;
constexpr int PROMOTION_QUEEN_FIELD = 3;

// Stage sequences, each ended by STAGE_DONE, at the positions named by SEQ_*.
constexpr int STAGE_SEQUENCES[] = {
    STAGE_READY_LIST, STAGE_DONE,                                                    // SEQ_READY
    STAGE_HASH, STAGE_CAPTURES, STAGE_KILLERS, STAGE_SILENT, STAGE_DEFERRED, STAGE_DONE,  // SEQ_MAIN
    STAGE_Q_ESCAPES, STAGE_DONE,                                                     // SEQ_Q_ESCAPES
    STAGE_Q_CAPTURES, STAGE_Q_CHECKS, STAGE_DONE,                                    // SEQ_Q_FULL
    STAGE_Q_CAPTURES, STAGE_DONE,                                                    // SEQ_Q_CAPTURES
    STAGE_Q_CHECKS, STAGE_DONE,                                                      // SEQ_THREATS
};
// picker_advance finds a sequence by its position alone, so a stage added to the array without
// moving the SEQ_* values would start pickers in the wrong place. This stops the build instead.
static_assert(STAGE_SEQUENCES[SEQ_MAIN] == STAGE_HASH && STAGE_SEQUENCES[SEQ_Q_ESCAPES] == STAGE_Q_ESCAPES &&
              STAGE_SEQUENCES[SEQ_Q_FULL] == STAGE_Q_CAPTURES && STAGE_SEQUENCES[SEQ_Q_CAPTURES] == STAGE_Q_CAPTURES &&
              STAGE_SEQUENCES[SEQ_THREATS] == STAGE_Q_CHECKS && STAGE_SEQUENCES[SEQ_THREATS + 1] == STAGE_DONE);

bool move_is_castling(Move m) { return move_type(m) == MOVE_TYPE_CASTLING; }
bool move_is_en_passant(Move m) { return move_type(m) == MOVE_TYPE_EN_PASSANT; }
bool move_is_promotion(Move m) { return move_type(m) == MOVE_TYPE_PROMOTION; }

// A man on the to-cell; castling names its own rook there and captures nothing.
bool move_takes_man(Move m, const Board &board) {
  return !move_is_castling(m) && board.cell[move_to_cell(m)] != CELL_EMPTY;
}

bool move_is_legal(MovePicker &p, Move m) { return move_is_legal_pinned(m, *p.position, p.pins); }

bool list_holds(const MoveList &list, Move m) {
  for (int i = 0; i < list.count; ++i) {
    if (list.entries[i] == m) return true;
  }
  return false;
}

void list_append(MoveList &list, Move m) { list.entries[list.count++] = m; }

// Winning or at least even by the cheap tests first, the exchange last.
bool capture_wins_material(Move m, const Board &board) {
  int victim = board.cell[move_to_cell(m)];
  int mover = board.cell[move_from_cell(m)];
  if (victim != CELL_EMPTY && exchange_value[victim] >= exchange_value[mover]) return true;
  if (move_is_promotion(m) && victim != CELL_EMPTY) return true;
  return see_at_least(m, board, 0);
}

// A killer from a sibling node, checked against this position without generating.
bool killer_fits(MovePicker &p, Move m) {
  Board &board = *p.position;
  if (move_is_castling(m)) {
    MoveList all;
    gen_pseudo_all(board, all);
    return list_holds(all, m) && move_is_legal(p, m);
  }
  if (move_is_promotion(m) || move_is_en_passant(m)) return false;
  int from = move_from_cell(m);
  int to = move_to_cell(m);
  int man = board.cell[from];
  if (man == CELL_EMPTY || man == CELL_OFFBOARD || (man & colour_bit(board.side)) == 0) return false;
  if (board.cell[to] != CELL_EMPTY) return false;
  if ((man & KIND_PAWN_MASK) == 0) {
    if ((reach_kinds[to - from] & man) == 0) return false;
    int step = reach_step[to - from];
    for (int c = from + step; c != to; c += step) {
      if (board.cell[c] != CELL_EMPTY) return false;
    }
    return move_is_legal(p, m);
  }
  if (cell_is_back_rank[to]) return false;
  int push = pawn_push[board.side];
  bool single = to - from == push;
  bool twice = to - from == 2 * push && (cell_row(from) ^ rank_flip[board.side]) == 5 &&
               board.cell[from + push] == CELL_EMPTY;
  return (single || twice) && move_is_legal(p, m);
}

// -1 for a move never tried. Without a branch: whether a move was tried or hit
// is what the processor cannot foresee (an untried move divides by 1, unused).
int silent_ratio(Move m, const Board &board) {
  int i = history_index(m, board);
  int tries = history_tries[i];
  int ratio = history_hits[i] * 16384 / (tries + (tries == 0));
  return tries == 0 ? -1 : ratio;
}

// The squares a quiet move may give check from, by kind, and the men that may
// uncover a check: a superset (a blocker need not hide a slider), read once per
// node. The pawns' set also holds the seventh rank, whose pushes are never pruned.
void check_squares_learn(MovePicker &p) {
  const Board &board = *p.position;
  int us = board.side;
  int king = cell_to_index64[board.officer[us ^ 1][0]];
  uint64_t occupied = board_occupancy(board);
  uint64_t diagonal = bishop_attacks(occupied, king);
  uint64_t straight = rook_attacks(occupied, king);
  p.check_squares[SET_PAWN] = pawn_attacks(us ^ 1, king) | (us == COLOUR_WHITE ? 0x00FF000000000000u : 0xFF00u);
  p.check_squares[SET_KNIGHT] = knight_attacks(king);
  p.check_squares[SET_BISHOP] = diagonal;
  p.check_squares[SET_ROOK] = straight;
  p.check_squares[SET_QUEEN] = diagonal | straight;
  p.check_squares[SET_KING] = 0;
  p.check_blockers = (diagonal | straight) & board.men_of[us];
  p.check_squares_known = true;
}

// Whether a quiet move may give check or push a pawn deep: the moves a settled
// silent stage still hands out (castling always: its rook may check).
bool quiet_may_matter(MovePicker &p, Move m) {
  if (move_is_castling(m)) return true;
  if (!p.check_squares_known) check_squares_learn(p);
  if ((p.check_blockers & square_set(move_from_square(m))) != 0) return true;
  int kind = piece_kind6[p.position->cell[move_from_cell(m)]];
  return (p.check_squares[kind] & square_set(move_to_square(m))) != 0;
}

// Whether a move taken from the pending list is handed out; may set it aside.
bool picker_passes(MovePicker &p, Move m) {
  Board &board = *p.position;
  switch (p.filter) {
    case FILTER_NONE:
      return true;
    case FILTER_HASH:
      return move_fits_position(m, board) && move_is_legal(p, m);
    case FILTER_CAPTURE:
      if (m == p.hash_move) return false;
      if (move_is_en_passant(m)) return move_is_legal(p, m);
      if (move_is_underpromotion(m) || !capture_wins_material(m, board)) {
        list_append(p.deferred, m);
        return false;
      }
      return move_is_legal(p, m);
    case FILTER_KILLER:
      return m != p.hash_move && killer_fits(p, m);
    case FILTER_SILENT:
      if (m == p.hash_move || m == p.killer_first || m == p.killer_second) return false;
      if (p.quiets_settled && !quiet_may_matter(p, m)) return false;
      return move_is_legal(p, m);
    case FILTER_DEFERRED:
    case FILTER_LEGAL:
    case FILTER_Q_CHECK:
      return move_is_legal(p, m);
    default:
      return false;
  }
}

// The order of list_order_by_score for a list whose scores are all at least
// `floor`: the moves above the floor, sorted, then those on it in their own
// order. Quiet moves without history are most of a quiet list; they need no sort.
void order_above_floor(MoveList &list, int floor) {
  Move on_floor[256];
  int above = 0, on = 0;
  // Each move is written to both places and kept in one: no branch on its score.
  for (int i = 0; i < list.count; ++i) {
    Move m = list.entries[i];
    int16_t score = list.scores[i];
    bool up = score > floor;
    list.entries[above] = m;
    list.scores[above] = score;
    on_floor[on] = m;
    above += up;
    on += !up;
  }
  int count = list.count;
  list.count = above;
  list_order_by_score(list);
  list.count = count;
  for (int i = 0; i < on; ++i) {
    list.entries[above + i] = on_floor[i];
    list.scores[above + i] = static_cast<int16_t>(floor);
  }
}

void fill_captures(MovePicker &p) {
  Board &board = *p.position;
  gen_tactical(board, p.pending);
  gen_en_passant(board, p.pending);
  // A single move needs no order, and its score is not read afterwards.
  if (p.pending.count >= 2) {
    for (int i = 0; i < p.pending.count; ++i) {
      p.pending.scores[i] = static_cast<int16_t>(capture_rank_score(p.pending.entries[i], board));
    }
    list_order_by_score(p.pending);
  }
  // Emptied here because the capture filter is about to collect into it while the stage is walked.
  p.deferred.count = 0;
}

void fill_silent(MovePicker &p) {
  Board &board = *p.position;
  gen_castling(board, p.pending);
  if (p.quiets_settled) {
    // Only the moves that may still matter: a subsequence of the full list,
    // whose order the stable sort below keeps.
    if (!p.check_squares_known) check_squares_learn(p);
    gen_silent_onto(board, p.pending, p.check_squares, p.check_blockers);
  } else {
    gen_silent(board, p.pending);
  }
  if (p.pending.count >= 2) {
    for (int i = 0; i < p.pending.count; ++i) {
      Move m = p.pending.entries[i];
      p.pending.scores[i] = static_cast<int16_t>(order_history[history_index(m, board)] - HISTORY_BASE);
    }
    // History counts are never negative, so no score is below -HISTORY_BASE.
    order_above_floor(p.pending, -HISTORY_BASE);
  }
}

// Refills the pending list with the next stage of the sequence; false when the
// picker has no more stages. A finished picker stays finished.
bool picker_advance(MovePicker &p, bool threat) {
  int stage = stage_table[p.stage_pos];
  // The position does not move past the end, so further calls stop at the same place. 0 is what
  // unfilled entries of the table hold.
  if (stage == STAGE_DONE || stage == 0) return false;
  p.stage_pos += 1;
  p.pending.count = 0;
  p.next_index = 0;
  // A threat picker walks the checks stage alone and ends at any other.
  if (threat) {
    if (stage != STAGE_Q_CHECKS) return false;
    gen_check_candidates(*p.position, p.pending);
    p.filter = FILTER_Q_CHECK;
    return true;
  }
  switch (stage) {
    case STAGE_READY_LIST:
      p.filter = FILTER_NONE;
      return true;
    case STAGE_HASH:
      // Without a hash move the list stays empty, and picker_walk goes straight on to the next
      // stage.
      if (p.hash_move != NO_MOVE_CODE) list_append(p.pending, p.hash_move);
      p.filter = FILTER_HASH;
      return true;
    case STAGE_CAPTURES:
      fill_captures(p);
      p.filter = FILTER_CAPTURE;
      return true;
    case STAGE_DEFERRED:
      // Copied in the order of collection, which is still that of the sorted captures; the scores
      // are not needed again.
      std::memcpy(p.pending.entries, p.deferred.entries, sizeof(Move) * p.deferred.count);
      p.pending.count = p.deferred.count;
      p.filter = FILTER_DEFERRED;
      return true;
    case STAGE_KILLERS:
      if (p.killer_first != NO_MOVE_CODE) list_append(p.pending, p.killer_first);
      if (p.killer_second != NO_MOVE_CODE) list_append(p.pending, p.killer_second);
      p.filter = FILTER_KILLER;
      return true;
    case STAGE_SILENT:
      fill_silent(p);
      p.filter = FILTER_SILENT;
      return true;
    default:
      // The quiescence stages are walked by the quiescence search itself.
      return false;
  }
}

Move picker_walk(MovePicker &p, bool threat) {
  for (;;) {
    while (p.next_index < p.pending.count) {
      Move m = p.pending.entries[p.next_index++];
      if (picker_passes(p, m)) return m;
    }
    if (!picker_advance(p, threat)) return NO_MOVE_CODE;
  }
}

void picker_clear(MovePicker &p, Board &board, const CheckInfo &checkers) {
  p.position = &board;
  p.checkers = &checkers;
  p.pins.known = false;
  p.quiets_settled = false;
  p.check_squares_known = false;
  p.pending.count = 0;
  p.deferred.count = 0;
  p.next_index = 0;
  p.filter = FILTER_NONE;
}

}  // namespace

// Forgets everything learned from the previous search and rebuilds the stage table; entries behind
// the last sequence stay 0 and read as an end.
void ordering_reset() {
  std::memset(killer_moves, 0, sizeof killer_moves);
  std::memset(order_history, 0, sizeof order_history);
  std::memset(history_hits, 0, sizeof history_hits);
  std::memset(history_tries, 0, sizeof history_tries);
  std::memset(stage_table, 0, sizeof stage_table);
  for (int i = 0; i < static_cast<int>(sizeof STAGE_SEQUENCES / sizeof STAGE_SEQUENCES[0]); ++i) {
    stage_table[i] = STAGE_SEQUENCES[i];
  }
}

// Reads the man from the from-cell, so the board must be in the position before the move.
int history_index(Move m, const Board &board) {
  int from = move_from_cell(m);
  int to_square = move_to_square(m);
  if (move_is_castling(m)) {
    // The king's destination, not the rook the move names.
    int column = move_to_cell(m) > from ? 10 : 6;
    // Keeps the king's row and replaces the column: from cell 0xB8 with the rook to its right this
    // gives 0xBA, to its left 0xB6.
    to_square = square_of_cell((from & 0xF0) | column);
  }
  // Kinds 0 to 11 and squares 0 to 63 give 0 to 767, the size of the history tables.
  return piece_kind12[board.cell[from]] * 64 + to_square;
}

void picker_start(MovePicker &picker, Board &board, const CheckInfo &checkers, int depth, int ply,
                  Move hash_move) {
  picker_clear(picker, board, checkers);
  picker.node_depth = depth;
  picker.node_ply = ply;
  picker.hash_move = hash_move;
  // Copied at the start, so killers noted deeper in the tree do not change which moves this picker
  // skips.
  picker.killer_first = killer_moves[ply][0];
  picker.killer_second = killer_moves[ply][1];
  // In check there are few moves, so all escapes are generated and sorted at once. The hash move
  // needs no fit test here: it gets the top score only if it is among them.
  if (checkers.count != 0) {
    gen_escapes(board, picker.pending, checkers, true, false);
    ordering_score_list(picker.pending, ply, board, hash_move);
    list_order_by_score(picker.pending);
    // Points behind the ready stage, at its STAGE_DONE. Entering STAGE_READY_LIST would clear the
    // list just filled.
    picker.stage_pos = SEQ_READY + 1;
  } else {
    picker.stage_pos = SEQ_MAIN;
  }
}

Move picker_next(MovePicker &picker) { return picker_walk(picker, false); }

// The filter stays that of the stage the move came from until the next call.
int picker_history_ratio(const MovePicker &picker, Move m) {
  return picker.filter == FILTER_SILENT ? silent_ratio(m, *picker.position) : RATIO_OTHER_STAGE;
}

void threat_picker_start(MovePicker &picker, Board &board, const CheckInfo &checkers) {
  picker_clear(picker, board, checkers);
  picker.node_depth = 0;
  picker.node_ply = 0;
  picker.hash_move = NO_MOVE_CODE;
  // No killers and no hash move: a threat picker yields nothing but legal checking candidates.
  picker.killer_first = NO_MOVE_CODE;
  picker.killer_second = NO_MOVE_CODE;
  picker.stage_pos = SEQ_THREATS;
}

Move threat_picker_next(MovePicker &picker) { return picker_walk(picker, true); }

bool capture_is_winning(Move m, const Board &board) {
  // Counted as winning without an exchange test; the capture filter likewise never defers it.
  if (move_is_en_passant(m)) return true;
  if (move_is_underpromotion(m)) return false;
  return capture_wins_material(m, board);
}

bool move_is_underpromotion(Move m) {
  return move_is_promotion(m) && move_promotion_field(m) != PROMOTION_QUEEN_FIELD;
}

int capture_order_value(Move m, const Board &board) {
  int rank = capture_rank_score(m, board);
  // A capture of rank 100 scores 4100 if it wins and -27900 if it loses, so the two groups lie on
  // either side of killers and quiet moves.
  return capture_is_winning(m, board) ? rank + SCORE_WINNING_BONUS : rank - SCORE_LOSING_MALUS;
}

// Used for escapes from check, where one sorted list must give the same broad order as the stages:
// hash move, winning captures, killers, quiet moves, losing captures.
int ordering_value(Move m, const Board &board, int ply, Move hash_move) {
  if (m == hash_move) return SCORE_HASH_MOVE;
  if (move_is_promotion(m) || move_is_en_passant(m) || move_takes_man(m, board)) return capture_order_value(m, board);
  if (m == killer_moves[ply][0]) return SCORE_KILLER_FIRST;
  if (m == killer_moves[ply][1]) return SCORE_KILLER_SECOND;
  return order_history[history_index(m, board)] - HISTORY_BASE;
}

void ordering_score_list(MoveList &list, int ply, const Board &board, Move hash_move) {
  if (list.count < 2) return;
  for (int i = 0; i < list.count; ++i) {
    list.scores[i] = static_cast<int16_t>(ordering_value(list.entries[i], board, ply, hash_move));
  }
}

void killer_note(int ply, Move m) {
  // Without this test a repeated killer would fill both slots and push out the other. A move from
  // the second slot does change places with the first.
  if (m == killer_moves[ply][0]) return;
  killer_moves[ply][1] = killer_moves[ply][0];
  killer_moves[ply][0] = m;
}

void order_history_note(const Board &board, Move m, int depth) {
  int i = history_index(m, board);
  // Deep nodes weigh more: a best move at depth 6 adds 36, one at depth 2 adds 4.
  order_history[i] = static_cast<uint16_t>(order_history[i] + depth * depth);
  if (order_history[i] < HISTORY_LIMIT) return;
  // All entries are halved together, because moves are compared with each other. Rounding up keeps
  // a count of 1 at 1, so a move with history stays above the floor of those without.
  for (uint16_t &e : order_history) e = static_cast<uint16_t>((e + 1) / 2);
}

void history_stats_note(const Board &board, Move m, bool hit) {
  if (move_changes_material(m, board)) return;
  int i = history_index(m, board);
  history_tries[i] += 1;
  if (hit) history_hits[i] += 1;
  // Only this entry is halved, hits and tries alike, as the ratio is all that counts: 8000 of
  // 16384 becomes 4000 of 8192.
  if (history_tries[i] < HISTORY_LIMIT) return;
  history_tries[i] = static_cast<uint16_t>((history_tries[i] + 1) / 2);
  history_hits[i] = static_cast<uint16_t>((history_hits[i] + 1) / 2);
}
