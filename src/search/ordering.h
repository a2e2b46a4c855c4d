// SPDX-License-Identifier: GPL-3.0-or-later
// Move ordering: the staged move picker and the tables it learns from.
#pragma once

#include <cstdint>

#include "board/attack.h"
#include "board/movegen.h"

enum PickerStage {
  STAGE_READY_LIST = 1, STAGE_HASH, STAGE_CAPTURES, STAGE_DEFERRED, STAGE_KILLERS,
  STAGE_SILENT, STAGE_Q_ESCAPES, STAGE_Q_CAPTURES, STAGE_Q_CHECKS, STAGE_DONE
};

enum PickerFilter {
  FILTER_NONE = 1, FILTER_LEGAL, FILTER_HASH, FILTER_CAPTURE, FILTER_DEFERRED,
  FILTER_KILLER, FILTER_SILENT, FILTER_Q_CAPTURE, FILTER_Q_CHECK
};

// Where each stage sequence starts in stage_table.
constexpr int SEQ_READY = 0;
constexpr int SEQ_MAIN = 2;
constexpr int SEQ_Q_ESCAPES = 8;
constexpr int SEQ_Q_FULL = 10;
constexpr int SEQ_Q_CAPTURES = 13;
constexpr int SEQ_THREATS = 15;

extern Move killer_moves[256][2];
extern uint16_t order_history[768];
extern uint16_t history_hits[768];
extern uint16_t history_tries[768];
extern int stage_table[256];

struct MovePicker {
  int node_depth;
  int node_ply;
  Move hash_move;
  Move killer_first;
  Move killer_second;
  int stage_pos;
  int filter;
  int next_index;
  Board *position;
  const CheckInfo *checkers;
  PinCache pins;
  // Set by the node when every later quiet move that can neither give check nor
  // push a pawn to the seventh rank would be pruned without changing the node:
  // the silent stage then neither scores nor hands out such moves.
  bool quiets_settled;
  bool check_squares_known;
  uint64_t check_squares[6];  // by kind (SET_*): where a quiet move of that kind may matter
  uint64_t check_blockers;    // the side's men first on a line from the enemy king
  MoveList pending;
  MoveList deferred;
};

void ordering_reset();
int history_index(Move m, const Board &board);

void picker_start(MovePicker &picker, Board &board, const CheckInfo &checkers, int depth, int ply, Move hash_move);
Move picker_next(MovePicker &picker);
// The history ratio of the quiet move m just handed out: hits per try scaled to
// 16384, -1 for a move never tried; 16384 for a move of any other stage. Asked
// for only by the rules that read it: the division is not paid for every move.
int picker_history_ratio(const MovePicker &picker, Move m);
void threat_picker_start(MovePicker &picker, Board &board, const CheckInfo &checkers);
Move threat_picker_next(MovePicker &picker);

// Victim first, then the cheaper attacker; a capture that promotes counts as a
// pawn's capture, castling (which names its own rook) as no capture. Defined
// here so that the capture loops inline it.
inline int capture_rank_score(Move m, const Board &board) {
  int type = move_type(m);
  if (type == MOVE_TYPE_EN_PASSANT) return 5;
  int victim = board.cell[move_to_cell(m)];
  if (type != MOVE_TYPE_CASTLING && victim != CELL_EMPTY) {
    return 6 * piece_kind6[victim] - piece_kind6[board.cell[move_from_cell(m)]] + 5;
  }
  if (type == MOVE_TYPE_PROMOTION) return piece_kind6[move_promotion_piece(m)] - 5;
  return 0;
}
bool capture_is_winning(Move m, const Board &board);
bool move_is_underpromotion(Move m);
int capture_order_value(Move m, const Board &board);
int ordering_value(Move m, const Board &board, int ply, Move hash_move);
void ordering_score_list(MoveList &list, int ply, const Board &board, Move hash_move);

void killer_note(int ply, Move m);
void order_history_note(const Board &board, Move m, int depth);
void history_stats_note(const Board &board, Move m, bool hit);
