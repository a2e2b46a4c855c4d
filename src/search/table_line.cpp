// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/table_line.h"

#include "board/attack.h"
#include "board/movegen.h"
#include "core/score.h"
#include "egdb/tablebase.h"
#include "eval/eval.h"
#include "search/draw.h"
#include "search/params.h"
#include "search/root.h"

namespace {

constexpr int ROOT_UNASKED = -1;

struct TableLine {
  Move first;
  Move line[TABLE_LINE_PLIES + 1];
};

Board root_board;
bool lines_wanted = false;
// Whether the tables answer the root: ROOT_UNASKED, 0 or 1.
int root_answered = ROOT_UNASKED;
// The lines built in this search, one per root move asked for: the printed
// lines are asked for again after every root move, the line never changes.
TableLine built[ROOT_MOVES_MAX];
int built_count = 0;
// The board the lines are played on; too large for the stack of a deep search.
Board walk;

// The value for the side to move of playing m, as the tables (or the rules, for
// a position without moves or a dead draw they do not hold) score the position
// after it; false when nothing tells.
bool move_value(Board &board, Move m, int &value) {
  MoveUndo undo;
  board_play(board, undo, m);
  int after = 0;
  bool known = tb_probe(board, after);
  if (!known) {
    MoveList replies;
    gen_legal_all(board, replies);
    CheckInfo checkers;
    if (replies.count == 0) {
      after = attack_find_checkers(board, checkers) != 0 ? score_mated_in(0) : eval_draw_score(board);
      known = true;
    } else if (search_known_draw(board)) {
      after = eval_draw_score(board);
      known = true;
    }
  }
  board_unplay(board, undo, m);
  value = -after;
  return known;
}

// The tables' move in the position: the best valued, the first of equals in
// generation order; NO_MOVE_CODE without moves or when a move's value is unknown
// (the best might be that one).
Move best_table_move(Board &board) {
  MoveList moves;
  gen_legal_all(board, moves);
  Move best = NO_MOVE_CODE;
  int best_value = 0;
  for (int i = 0; i < moves.count; ++i) {
    int value;
    if (!move_value(board, moves.entries[i], value)) return NO_MOVE_CODE;
    if (best == NO_MOVE_CODE || value > best_value) {
      best = moves.entries[i];
      best_value = value;
    }
  }
  return best;
}

void build_line(Move first, Move *line) {
  walk = root_board;
  MoveUndo undo;
  board_play(walk, undo, first);
  line[0] = first;
  int count = 1;
  while (count < TABLE_LINE_PLIES) {
    int score;
    if (search_rule_draw(walk) || !tb_probe(walk, score)) break;
    Move m = best_table_move(walk);
    if (m == NO_MOVE_CODE) break;
    line[count++] = m;
    board_play(walk, undo, m);
  }
  line[count] = NO_MOVE_CODE;
}

bool root_in_tables() {
  if (root_answered == ROOT_UNASKED) {
    int score;
    root_answered = tb_probe(root_board, score) ? 1 : 0;
  }
  return root_answered == 1;
}

}  // namespace

void table_line_begin(const Board &root) {
  lines_wanted = search_params.egtb_enabled && tb_max_men() > 0;
  if (!lines_wanted) return;
  root_board = root;
  root_answered = ROOT_UNASKED;
  built_count = 0;
}

void table_line_end() { lines_wanted = false; }

const Move *table_line_for(Move first, const Move *search_line) {
  if (!lines_wanted || first == NO_MOVE_CODE || !root_in_tables()) return search_line;
  int i = 0;
  while (i < built_count && built[i].first != first) ++i;
  if (i == built_count) {
    if (built_count == ROOT_MOVES_MAX) return search_line;
    built[i].first = first;
    build_line(first, built[i].line);
    ++built_count;
  }
  return built[i].line[1] == NO_MOVE_CODE ? search_line : built[i].line;
}
