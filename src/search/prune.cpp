// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/prune.h"

#include "board/attack.h"
#include "board/see.h"
#include "search/draw.h"
#include "search/ordering.h"
#include "search/params.h"

namespace {

// Sets the futility margin and the depth at which a move's child is searched. An extended move
// keeps the full depth, any other loses one ply. The principal-variation tests may go on to the
// mate threat search, which plays moves on the caller's board and takes them back before
// returning.
constexpr int FUTILITY_MARGIN[18] = {0,   100, 250, 300, 350, 400, 450,  500,  550,
                                     600, 700, 800, 900, 1000, 1050, 1100, 1150, 1200};

}  // namespace

bool search_pv_extension(Move m, Board &board) {
  if (move_to_cell(m) == board.last_capture_to && see_at_least(m, board, 1)) return true;
  if (move_gives_check(m, board)) return true;
  // The check test must come first: the threat test passes the opponent's turn, which is illegal
  // if m gave check.
  if (search_params.extend_mate_threats && search_mate_threat(board, m)) return true;
  if (!move_is_pawn_move(m, board)) return false;
  if (relative_rank(move_to_cell(m), board.side) == 7 && see_at_least(m, board, 0)) return true;
  return search_params.extend_passers && pawn_push_is_passer(m, board) && see_at_least(m, board, 0);
}

int futility_margin(int depth) {
  // Negative depths use entry 0; from 18 on the formula applies, so depth 20 gives 50 * 20 + 150 =
  // 1150.
  if (depth < 18) return FUTILITY_MARGIN[depth < 0 ? 0 : depth];
  return 50 * depth + 150;
}

int search_child_depth(Move m, Board &board, int depth, bool single_reply, bool pv_tests) {
  if (pv_tests && search_pv_extension(m, board)) return depth;
  if (single_reply) return depth;
  if (search_params.extend_checks && move_gives_check(m, board)) return depth;
  return depth - 1;
}

bool search_mate_threat(Board &board, Move m) {
  MoveUndo undo;
  MoveUndo null_undo;
  board_play(board, undo, m);
  // Passing gives the turn back to the mover, so the mate looked for is the mover's own.
  board_play_null(board, null_undo);
  bool threat = search_mate_in_one(board);
  board_unplay_null(board, null_undo);
  board_unplay(board, undo, m);
  // A mate the mover could already give before this move is no new threat.
  return threat && !search_mate_in_one(board);
}

bool search_mate_in_one(Board &board) {
  CheckInfo checkers;
  if (attack_find_checkers(board, checkers) != 0) return false;
  MovePicker picker;
  threat_picker_start(picker, board, checkers);
  for (Move m = threat_picker_next(picker); m != NO_MOVE_CODE; m = threat_picker_next(picker)) {
    // Mate needs check, so other moves are skipped before the costlier play and mate test.
    if (!move_gives_check(m, board)) continue;
    MoveUndo undo;
    board_play(board, undo, m);
    bool mated = search_is_checkmated(board);
    board_unplay(board, undo, m);
    if (mated) return true;
  }
  return false;
}
