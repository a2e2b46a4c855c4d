// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/position.h"

#include <cstring>

#include "board/board.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "core/util.h"
#include "uci/uci.h"

namespace {

// Room the search needs above the game's key history for its own plies.
constexpr int HISTORY_HEADROOM = 1024;
// Keys kept when an overlong game drops its oldest ones: far more than any
// repetition or fifty-move test looks back.
constexpr int HISTORY_KEPT = 1024;

constexpr int TOKEN_ROOM = 8;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The FEN text between "fen " and the blank before "moves " (or the line's end).
void fen_text_of(const char *fen_at, const char *moves_at, char *fen) {
  const char *start = fen_at + 4;
  const char *end = start + std::strlen(start);
  if (moves_at != nullptr && moves_at > start) end = moves_at - 1;
  std::size_t length = end > start ? static_cast<std::size_t>(end - start) : 0;
  if (length > LINE_BUFFER_SIZE - 1) length = LINE_BUFFER_SIZE - 1;
  std::memcpy(fen, start, length);
  fen[length] = '\0';
}

bool move_is_playable(Board &board, Move m) {
  if (m == NO_MOVE_CODE) return false;
  MoveList legal;
  gen_legal_all(board, legal);
  for (int i = 0; i < legal.count; ++i) {
    if (legal.entries[i] == m) return true;
  }
  return false;
}

// A game longer than the key history keeps only its latest keys, so that the
// history never overflows and the search still has room to play.
void history_make_room(Board &board) {
  if (board.history_len < KEY_HISTORY_SIZE - HISTORY_HEADROOM) return;
  int drop = board.history_len - HISTORY_KEPT;
  std::memmove(board.key_history, board.key_history + drop, sizeof(uint64_t) * HISTORY_KEPT);
  board.history_len = HISTORY_KEPT;
}

// Plays the move tokens on the current position; the first token that is no
// legal move ends the list, leaving the position reached before it.
void play_move_list(Board &board, const char *text) {
  while (is_blank(*text)) ++text;
  while (*text != '\0') {
    const char *token_end = text;
    while (*token_end != '\0' && !is_blank(*token_end)) ++token_end;
    std::size_t length = static_cast<std::size_t>(token_end - text);
    if (length != 4 && length != 5) return;
    char token[TOKEN_ROOM];
    std::memcpy(token, text, length);
    token[length] = '\0';
    Move m = move_parse(token, board);
    if (!move_is_playable(board, m)) return;
    history_make_room(board);
    MoveUndo undo;
    board_play(board, undo, m);
    text = token_end;
    while (is_blank(*text)) ++text;
  }
}

}  // namespace

void uci_position(const char *line) {
  const char *fen_at = std::strstr(line, "fen ");
  const char *moves_at = std::strstr(line, "moves ");
  char fen[LINE_BUFFER_SIZE];
  if (fen_at != nullptr) {
    fen_text_of(fen_at, moves_at, fen);
  } else {
    std::strcpy(fen, OPENING_FEN);
  }
  board_from_fen(uci_board, fen);
  if (moves_at != nullptr) play_move_list(uci_board, moves_at + 6);
}
