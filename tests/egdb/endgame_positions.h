// SPDX-License-Identifier: GPL-3.0-or-later
// Random legal positions of a king and one man against a bare king, as FEN text,
// for tests that compare the endgame databases with each other or with a search.
#pragma once

#include <cstdlib>
#include <random>
#include <string>

// The packaged 3-man tables.
inline const char *const PACKAGED_TABLES = "/usr/share/gaviotatb/gtb4";

struct LoneManPosition {
  char man;  // FEN letter: upper case for White's man
  int strong_king;
  int weak_king;
  int man_square;
  int side;  // 0 White to move
};

inline bool lone_man_attacks(char man, int from, int target, int blocker) {
  int df = target % 8 - from % 8;
  int dr = target / 8 - from / 8;
  switch (man) {
    case 'P': return dr == 1 && std::abs(df) == 1;
    case 'p': return dr == -1 && std::abs(df) == 1;
    case 'N': case 'n': return std::abs(df * dr) == 2;
    default: break;
  }
  bool straight = df == 0 || dr == 0;
  bool diagonal = std::abs(df) == std::abs(dr);
  char kind = static_cast<char>(man | 0x20);
  if (!((kind != 'b' && straight) || (kind != 'r' && diagonal))) return false;
  int step_f = (df > 0) - (df < 0);
  int step_r = (dr > 0) - (dr < 0);
  for (int sq = from + step_r * 8 + step_f; sq != target; sq += step_r * 8 + step_f)
    if (sq == blocker) return false;
  return true;
}

inline bool lone_man_legal(const LoneManPosition &p) {
  if (p.strong_king == p.weak_king || p.man_square == p.strong_king || p.man_square == p.weak_king) return false;
  int df = std::abs(p.strong_king % 8 - p.weak_king % 8);
  int dr = std::abs(p.strong_king / 8 - p.weak_king / 8);
  if (df <= 1 && dr <= 1) return false;
  if ((p.man == 'P' || p.man == 'p') && (p.man_square < 8 || p.man_square >= 56)) return false;
  bool man_is_white = p.man >= 'A' && p.man <= 'Z';
  // The side not to move must not stand in check.
  bool strong_to_move = (p.side == 0) == man_is_white;
  return !strong_to_move || !lone_man_attacks(p.man, p.man_square, p.weak_king, p.strong_king);
}

inline LoneManPosition random_lone_man(std::mt19937 &random, char man) {
  std::uniform_int_distribution<int> square(0, 63);
  LoneManPosition p;
  do {
    p = {man, square(random), square(random), square(random), square(random) & 1};
  } while (!lone_man_legal(p));
  return p;
}

inline std::string lone_man_fen(const LoneManPosition &p) {
  bool man_is_white = p.man >= 'A' && p.man <= 'Z';
  char board[64];
  for (char &c : board) c = 0;
  board[p.strong_king] = man_is_white ? 'K' : 'k';
  board[p.weak_king] = man_is_white ? 'k' : 'K';
  board[p.man_square] = p.man;
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      char c = board[rank * 8 + file];
      if (c == 0) {
        ++empty;
        continue;
      }
      if (empty > 0) fen += static_cast<char>('0' + empty);
      empty = 0;
      fen += c;
    }
    if (empty > 0) fen += static_cast<char>('0' + empty);
    if (rank > 0) fen += '/';
  }
  fen += p.side == 0 ? " w - - 0 1" : " b - - 0 1";
  return fen;
}
