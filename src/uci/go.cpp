// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/go.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/movetext.h"
#include "core/options.h"
#include "core/send.h"
#include "core/util.h"
#include "eval/eval_params.h"
#include "search/output.h"
#include "uci/position.h"
#include "uci/uci.h"

namespace {

constexpr int TOKEN_SIZE = 64;

// Copies the next blank-separated token (cut to TOKEN_SIZE - 1 characters); false at the end.
bool next_token(const char *&cursor, char *token) {
  while (*cursor == ' ') ++cursor;
  if (*cursor == '\0') return false;
  int length = 0;
  while (*cursor != '\0' && *cursor != ' ') {
    if (length < TOKEN_SIZE - 1) token[length++] = *cursor;
    ++cursor;
  }
  token[length] = '\0';
  return true;
}

// Leading digits as a number (0 when there are none), held within the int range.
long long read_number(const char *text) {
  long long value = std::strtoll(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return value;
}

void argument_for(const char *&cursor, char *token) {
  if (!next_token(cursor, token)) my_error_exit("parse_go(): missing argument\n");
}

bool list_holds(const MoveList &list, Move m) {
  for (int i = 0; i < list.count; ++i)
    if (list.entries[i] == m) return true;
  return false;
}

// Reads move tokens into searchmoves; returns the first token that is no move
// (to be read as a parameter), or false at the end of the line.
bool read_searchmoves(const char *&cursor, char *token, GoRequest &request) {
  MoveList legal;
  gen_legal_all(uci_board, legal);
  while (next_token(cursor, token)) {
    std::size_t length = std::strlen(token);
    Move m = length == 4 || length == 5 ? move_parse(token, uci_board) : NO_MOVE_CODE;
    if (m == NO_MOVE_CODE) return true;
    // Moves that are not legal here, and repeated ones, are dropped.
    MoveList &list = request.searchmoves;
    if (list_holds(legal, m) && !list_holds(list, m) && list.count < 256) {
      list.entries[list.count] = m;
      list.scores[list.count] = 0;
      ++list.count;
    }
  }
  return false;
}

double read_seconds(const char *&cursor, char *token) {
  argument_for(cursor, token);
  return static_cast<double>(read_number(token)) * 0.001;
}

int read_int(const char *&cursor, char *token) {
  argument_for(cursor, token);
  return static_cast<int>(read_number(token));
}

// Applies one parameter; the token holds its name on entry.
void read_parameter(const char *&cursor, char *token, GoRequest &request) {
  if (text_same(token, "binc")) {
    request.binc = read_seconds(cursor, token);
  } else if (text_same(token, "btime")) {
    request.btime = read_seconds(cursor, token);
    request.btime_given = true;
  } else if (text_same(token, "depth")) {
    request.depth = read_int(cursor, token);
  } else if (text_same(token, "infinite")) {
    request.infinite = true;
  } else if (text_same(token, "mate")) {
    request.mate = read_int(cursor, token);
  } else if (text_same(token, "movestogo")) {
    request.movestogo = read_int(cursor, token);
  } else if (text_same(token, "movetime")) {
    request.movetime = read_seconds(cursor, token);
  } else if (text_same(token, "nodes")) {
    argument_for(cursor, token);
    request.nodes = std::strtoll(token, nullptr, 10);
  } else if (text_same(token, "ponder")) {
    request.ponder = true;
  } else if (text_same(token, "winc")) {
    request.winc = read_seconds(cursor, token);
  } else if (text_same(token, "wtime")) {
    request.wtime = read_seconds(cursor, token);
    request.wtime_given = true;
  }
}

// The root moves: the legal search moves, or every legal move.
void fill_root_moves(const GoRequest &request) {
  if (request.searchmoves.count > 0) {
    search_root_moves = request.searchmoves;
  } else {
    gen_legal_all(uci_board, search_root_moves);
  }
}

}  // namespace

void go_request_clear(GoRequest &request) {
  request.wtime = request.btime = request.winc = request.binc = request.movetime = -1.0;
  request.wtime_given = request.btime_given = false;
  request.movestogo = request.depth = request.mate = -1;
  request.nodes = 0;
  request.infinite = request.ponder = false;
  request.searchmoves.count = 0;
}

void go_request_parse(const char *line, GoRequest &request) {
  const char *cursor = line;
  char token[TOKEN_SIZE];
  if (!next_token(cursor, token)) return;  // the word go
  bool have = next_token(cursor, token);
  while (have) {
    if (text_same(token, "searchmoves")) {
      have = read_searchmoves(cursor, token, request);
      continue;
    }
    read_parameter(cursor, token, request);
    have = next_token(cursor, token);
  }
}

void go_derive_limits(const GoRequest &request, int side, int time_allocation, bool ponder_on, SearchLimits &limits) {
  // The loop never goes beyond its last depth, so larger caps change nothing.
  if (request.depth >= 0) {
    limits.depth_capped = true;
    limits.max_depth = request.depth < MAX_DEPTH ? request.depth : MAX_DEPTH;
  } else if (request.mate >= 0) {
    limits.depth_capped = true;
    limits.max_depth = request.mate <= (MAX_DEPTH + 1) / 2 ? 2 * request.mate - 1 : MAX_DEPTH;
  }
  if (request.nodes > 0) {
    limits.node_capped = true;
    limits.max_nodes = request.nodes;
  }
  double time = side == 0 ? request.wtime : request.btime;
  bool time_given = side == 0 ? request.wtime_given : request.btime_given;
  double inc = side == 0 ? request.winc : request.binc;
  // A clock that has run out leaves nothing to spend, not unlimited time.
  if (time_given && time < 0.0) time = 0.0;
  int movestogo = request.movestogo < 1 || request.movestogo > 30 ? 30 : request.movestogo;
  if (inc < 0.0) inc = 0.0;

  if (request.movetime >= 0.0) {
    limits.time_capped = true;
    limits.soft_time = 5.0 * request.movetime;
    limits.hard_time = request.movetime;
    return;
  }
  if (time < 0.0) return;
  time_factor_normal = time_allocation * 0.012;
  time_factor_ponder = time_allocation * 0.016;
  double reserve = time * 0.95 - 1.0;
  if (reserve < 0.0) reserve = 0.0;
  double total = reserve + (movestogo - 1) * inc;
  double share = total / movestogo;
  double factor = ponder_on ? time_factor_ponder : time_factor_normal;
  double soft = factor * share;
  if (soft > reserve) soft = reserve;
  double hard = total * 0.5 > soft ? total * 0.5 : soft;
  if (hard > reserve) hard = reserve;
  limits.soft_time = soft;
  limits.hard_time = hard;
  limits.time_capped = true;
}

void parse_go(const char *line) {
  static GoRequest request;  // holds a move list; kept off the stack of the command loop
  go_request_clear(request);
  go_request_parse(line, request);
  search_reset_state();
  go_derive_limits(request, uci_board.side, option_number("Time Allocation"), option_flag("Ponder"), search_limits);
  bool hold = request.infinite || request.ponder;
  search_limits.hold = hold;
  search_limits.go_infinite = request.infinite;
  uci_state.search_running = true;
  uci_state.hold_bestmove = hold;
  uci_state.bestmove_pending = false;
  fill_root_moves(request);

  eval_load_options(uci_board.side);
  eval_load_contempt(uci_board.side);
  search_go(uci_board);
  search_update_stats();

  uci_state.search_running = false;
  uci_state.bestmove_pending = uci_state.hold_bestmove;
  if (!uci_state.bestmove_pending) uci_send_bestmove(uci_board);
}
