// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/see.h"

#include "board/attack.h"

// Works out what a move wins or loses in material when both sides keep capturing on its target
// cell, cheapest man first. The board is never changed: two lists, one per colour, hold the men
// still able to capture, and taking a man from a list may uncover a slider behind it, which is
// then inserted. see_exchange builds the lists and plays the first recapture; see_reply alternates
// colours recursively from there. exchange_value must be filled beforehand.
int exchange_value[256];

constexpr int SEE_KING = 10000;

void see_values_init() {
  for (int p = 0; p < 256; ++p) exchange_value[p] = -1;
  exchange_value[CELL_EMPTY] = 0;
  exchange_value[CELL_OFFBOARD] = 0;
  static const struct {
    int kind;
    int value;
  } values[] = {
      {KIND_KNIGHT, 325}, {KIND_BISHOP, 325}, {KIND_ROOK, 500}, {KIND_QUEEN, 1000}, {KIND_KING, SEE_KING},
  };
  exchange_value[PIECE_WHITE_PAWN] = 100;
  exchange_value[PIECE_BLACK_PAWN] = 100;
  for (const auto &v : values) {
    exchange_value[v.kind | CBIT_WHITE] = v.value;
    exchange_value[v.kind | CBIT_BLACK] = v.value;
  }
}

// The cheapest man (smallest code) sits at the end; among equal codes the last inserted.
void see_insert(SeeList &list, int cell, const Board &board) {
  if (list.count >= 15) return;
  int code = board.cell[cell];
  int i = list.count;
  for (; i > 0 && board.cell[list.cells[i - 1]] < code; --i) list.cells[i] = list.cells[i - 1];
  list.cells[i] = cell;
  ++list.count;
}

void see_drop(SeeList &list, int index) {
  if (index < 0 || index >= list.count) return;
  --list.count;
  for (int i = index; i < list.count; ++i) list.cells[i] = list.cells[i + 1];
}

void see_add_hidden(SeeList lists[2], const Board &board, int cell, int through) {
  int step = line_step[through - cell];
  if (step == 0) return;
  // The search starts beyond `through`, so the man standing there need not be removed from the
  // board first.
  int at = board_first_man(board, through, step);
  if (at == 0) return;
  int piece = board.cell[at];
  if (unit_line_kinds[step] & piece) see_insert(lists[colour_of(piece)], at, board);
}

// Adds every man of `colour` that reaches `to` on the current board.
static void see_collect(SeeList &list, const Board &board, int colour, int to) {
  int square = square_of_cell(to);
  uint64_t attackers = attack_officers_on(board, colour, square) | (king_attacks(square) & board_men(board, colour, SET_KING));
  // The list's order decides the ties of the insertion: the set only says who is in.
  for (const int *o = board.officer[colour]; attackers != 0; ++o) {
    uint64_t bit = square_set(square_of_cell(*o));
    if (!(attackers & bit)) continue;
    attackers ^= bit;
    see_insert(list, *o, board);
  }
  int pawn = pawn_of_colour[colour];
  int behind = to - pawn_push[colour];
  if (board.cell[behind + 1] == pawn) see_insert(list, behind + 1, board);
  if (board.cell[behind - 1] == pawn) see_insert(list, behind - 1, board);
}

static inline int see_take(SeeList &list) { return list.count > 0 ? list.cells[--list.count] : 0; }

int see_reply(SeeList lists[2], const Board &board, int colour, int cell, int value_on_cell) {
  int taker = see_take(lists[colour]);
  if (taker == 0) return 0;
  see_add_hidden(lists, board, cell, taker);
  if (value_on_cell == SEE_KING) return SEE_KING;
  int value = exchange_value[board.cell[taker]];
  // A pawn capturing on the back rank promotes: its side gains 900 more but now has 1000 at stake.
  if (value == 100 && cell_is_back_rank[cell]) {
    value = 1000;
    value_on_cell += 900;
  }
  int net = value_on_cell - see_reply(lists, board, colour ^ 1, cell, value);
  // A side may stop capturing, so a losing capture counts as 0. A pawn that takes a rook and is
  // itself retaken nets 500 - 100 = 400. A king capturing into a further attacker gets SEE_KING
  // back, goes negative and is held to 0.
  return net > 0 ? net : 0;
}

// The lists of an exchange as far as the first recapture: the slider behind the
// mover, the man taken en passant's hidden slider, and every enemy man on the
// square. Returns what the move takes.
[[gnu::always_inline]] static inline int see_start(Move m, const Board &board, SeeList lists[2], int &colour,
                                                   int &risk) {
  int type = move_type(m);
  int from = move_from_cell(m), to = move_to_cell(m);
  int mover = type == MOVE_TYPE_PROMOTION ? move_promotion_piece(m) : board.cell[from];
  colour = colour_of(mover);
  risk = exchange_value[mover];
  lists[0].count = 0;
  lists[1].count = 0;

  int step = line_step[to - from];
  if (step != 0) {
    // A slider behind the mover joins the exchange once the mover has gone.
    int at = board_first_man(board, from, -step);
    int piece = at != 0 ? board.cell[at] : CELL_OFFBOARD;
    if (unit_line_kinds[step] & piece) see_insert(lists[colour_of(piece)], at, board);
  }

  int gain = board.cell[to] != CELL_EMPTY ? exchange_value[board.cell[to]] : 0;
  if (type == MOVE_TYPE_PROMOTION) gain += risk - 100;
  if (type == MOVE_TYPE_EN_PASSANT) {
    gain += 100;
    see_add_hidden(lists, board, to, to ^ 16);
  }
  see_collect(lists[colour ^ 1], board, colour ^ 1, to);
  return gain;
}

// The rest of an exchange that some enemy man answers: the mover's own side's
// men, then the recaptures.
[[gnu::always_inline]] static inline int see_finish(Move m, const Board &board, SeeList lists[2], int colour,
                                                    int risk, int gain) {
  int from = move_from_cell(m), to = move_to_cell(m);
  int enemy = colour ^ 1;
  see_collect(lists[colour], board, colour, to);
  for (int i = 0; i < lists[colour].count; ++i) {
    if (lists[colour].cells[i] == from) {
      see_drop(lists[colour], i);
      break;
    }
  }

  int taker = see_take(lists[enemy]);
  see_add_hidden(lists, board, to, taker);
  if (risk == SEE_KING) return gain - SEE_KING;
  int taker_value = exchange_value[board.cell[taker]];
  if (taker_value == 100 && cell_is_back_rank[to]) {
    risk += 900;
    taker_value = 1000;
  }
  int loss = risk - see_reply(lists, board, colour, to, taker_value);
  return loss < 0 ? gain : gain - loss;
}

int see_exchange(Move m, const Board &board) {
  if (move_type(m) == MOVE_TYPE_CASTLING) return 0;
  SeeList lists[2];
  int colour, risk;
  int gain = see_start(m, board, lists, colour, risk);
  if (lists[colour ^ 1].count == 0) return gain;
  return see_finish(m, board, lists, colour, risk, gain);
}

bool see_at_least(Move m, const Board &board, int threshold) {
  if (move_type(m) == MOVE_TYPE_CASTLING) return threshold <= 0;
  SeeList lists[2];
  int colour, risk;
  int gain = see_start(m, board, lists, colour, risk);
  // No line of the exchange ends above what the move takes.
  if (gain < threshold) return false;
  const SeeList &enemies = lists[colour ^ 1];
  if (enemies.count == 0) return true;
  if (risk == SEE_KING) return gain - SEE_KING >= threshold;
  int to = move_to_cell(m);
  int first_risk = risk;
  int taker_value = exchange_value[board.cell[enemies.cells[enemies.count - 1]]];
  if (taker_value == 100 && cell_is_back_rank[to]) {
    first_risk += 900;
    taker_value = 1000;
  }
  // The value is the smaller of gain and gain - risk + the recapture's answer,
  // which lies between 0 and the taker's value (900 more when a pawn of the
  // mover's side promotes on the square; a king taken counts SEE_KING).
  int need = threshold - gain + first_risk;
  if (need <= 0) return true;
  int most = taker_value == SEE_KING ? SEE_KING : taker_value + (cell_is_back_rank[to] ? 900 : 0);
  if (most < need) return false;
  return see_finish(m, board, lists, colour, risk, gain) >= threshold;
}
