// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up for the board tests: the static tables, boards from FEN text and
// moves from UCI text.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "board/attack.h"
#include "board/board.h"
#include "board/geometry.h"
#include "board/keys.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/see.h"
#include "uci/uci.h"

// The engine's start-up tables, built once per test run.
inline void board_tables_ready() {
  static bool done = false;
  if (done) return;
  startup_tables();
  done = true;
}

// Boards are large; tests keep them on the heap, zeroed so that byte comparisons
// see no stale padding.
inline std::unique_ptr<Board> board_make(const char *fen) {
  board_tables_ready();
  auto board = std::make_unique<Board>();
  std::memset(board.get(), 0, sizeof(Board));
  board_from_fen(*board, fen);
  return board;
}

inline std::string square_name(int square) {
  return {static_cast<char>('a' + (square & 7)), static_cast<char>('1' + (square >> 3))};
}

// Castling is written king takes rook; promotions with a lower-case letter.
inline std::string move_name(Move m) {
  std::string text = square_name(move_from_square(m)) + square_name(move_to_square(m));
  if (move_type(m) == MOVE_TYPE_PROMOTION) text += "nbrq"[move_promotion_field(m)];
  return text;
}

// The pseudo-legal move of the side to move with that text, or NO_MOVE_CODE.
inline Move move_named(const Board &board, const std::string &text) {
  MoveList list;
  gen_pseudo_all(board, list);
  for (int i = 0; i < list.count; ++i) {
    if (move_name(list.entries[i]) == text) return list.entries[i];
  }
  return NO_MOVE_CODE;
}

inline bool list_has(const MoveList &list, Move m) {
  for (int i = 0; i < list.count; ++i) {
    if (list.entries[i] == m) return true;
  }
  return false;
}

inline bool list_has_named(const MoveList &list, const std::string &text) {
  for (int i = 0; i < list.count; ++i) {
    if (move_name(list.entries[i]) == text) return true;
  }
  return false;
}

// Plays a sequence of moves given as space-separated UCI text; fails the test on an unknown one.
inline void play_line(Board &board, const std::string &moves) {
  size_t at = 0;
  while (at < moves.size()) {
    size_t end = moves.find(' ', at);
    if (end == std::string::npos) end = moves.size();
    std::string text = moves.substr(at, end - at);
    at = end + 1;
    if (text.empty()) continue;
    Move m = move_named(board, text);
    ASSERT_NE(m, NO_MOVE_CODE) << text;
    MoveUndo undo;
    board_play(board, undo, m);
  }
}
