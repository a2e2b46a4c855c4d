// SPDX-License-Identifier: GPL-3.0-or-later
// quarvel-dtz-defence DIR find ENDING MIN MAX COUNT
// quarvel-dtz-defence DIR move FEN
//
// The distance-to-zeroing tables in DIR (.qdtz, made by quarvel-egbb-gen --dtm)
// as a sparring partner for the fifty-move rule. `find` prints COUNT positions
// of ENDING, the stronger side to move, that it wins with its next zeroing move
// MIN to MAX plies away, spread over the table. `move` prints the move the
// tables give the side to move in FEN: the fastest win that keeps it, or the
// defence that puts the loss, and so the next capture or pawn move, off the
// longest (a draw or a blessed loss where there is one); then its code.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "egdb/dtz_probe.h"
#include "egdb/tables/dtz.h"
#include "egdb/tables/ending.h"
#include "egdb/tables/file.h"
#include "egdb/tables/index.h"

namespace {

constexpr std::size_t CACHE_BYTES = 64 << 20;
constexpr const char *USAGE =
    "usage: quarvel-dtz-defence DIR find ENDING MIN MAX COUNT\n"
    "       quarvel-dtz-defence DIR move FEN\n"
    "find: COUNT positions of ENDING, the stronger side to move, won with the next zeroing move\n"
    "      MIN to MAX plies away, as FENs; move: the move the .qdtz tables in DIR give the side\n"
    "      to move (the fastest zeroing win, or the longest defence), and its code\n";
constexpr char KIND_LETTER[BB_KINDS] = {'k', 'q', 'r', 'b', 'n', 'p'};

int fail(const std::string &message) {
  std::fprintf(stderr, "quarvel-dtz-defence: %s\n", message.c_str());
  return 1;
}

std::string fen_of(const BbMen &men, int side) {
  char board[64];
  std::memset(board, 0, sizeof board);
  for (int i = 0; i < men.count; ++i) {
    char letter = KIND_LETTER[men.kind[i]];
    board[men.square[i]] = men.colour[i] == BB_WHITE ? static_cast<char>(letter - 'a' + 'A') : letter;
  }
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
  return fen + (side == BB_WHITE ? " w" : " b") + " - - 0 1";
}

bool parse_fen(const char *fen, BbMen &men, int &side, int &ep_square) {
  men.count = 0;
  int rank = 7, file = 0;
  const char *c = fen;
  for (; *c != 0 && *c != ' '; ++c) {
    if (*c == '/') {
      --rank;
      file = 0;
    } else if (*c >= '1' && *c <= '8') {
      file += *c - '0';
    } else {
      int kind = 0;
      while (kind < BB_KINDS && KIND_LETTER[kind] != (*c | 0x20)) ++kind;
      if (kind == BB_KINDS || men.count >= BB_MAX_MEN || rank < 0 || file > 7) return false;
      men.kind[men.count] = static_cast<uint8_t>(kind);
      men.colour[men.count] = static_cast<uint8_t>(*c >= 'a' ? BB_BLACK : BB_WHITE);
      men.square[men.count++] = static_cast<uint8_t>(rank * 8 + file++);
    }
  }
  if (*c != ' ' || (c[1] != 'w' && c[1] != 'b')) return false;
  side = c[1] == 'w' ? BB_WHITE : BB_BLACK;
  ep_square = DTZ_PROBE_NO_EP;
  // Castling rights, then the en passant square.
  const char *fields = c + 2;
  while (*fields == ' ') ++fields;
  while (*fields != 0 && *fields != ' ') ++fields;
  while (*fields == ' ') ++fields;
  if (fields[0] >= 'a' && fields[0] <= 'h' && fields[1] >= '1' && fields[1] <= '8')
    ep_square = (fields[1] - '1') * 8 + (fields[0] - 'a');
  return true;
}

std::string move_text(const BbMen &men, const BbMove &move) {
  int from = men.square[move.man];
  std::string text = {static_cast<char>('a' + from % 8), static_cast<char>('1' + from / 8),
                      static_cast<char>('a' + move.to % 8), static_cast<char>('1' + move.to / 8)};
  if (move.promotion != 0) text += KIND_LETTER[move.promotion];
  return text;
}

int find(const char *name, int low, int high, int count) {
  BbEnding ending;
  if (bb_ending_parse(name, ending) != BB_PARSE_OK) return fail(std::string("unknown ending ") + name);
  std::vector<uint64_t> found;
  for (uint64_t i = 0; i < bb_positions(ending); ++i) {
    uint8_t squares[BB_MAX_MEN];
    BbMen men;
    bb_decode(ending, i, squares);
    bb_ending_men(ending, squares, men);
    if (!bb_legal(men, BB_WHITE) || bb_index(ending, squares) != i) continue;
    int code = dtz_probe(men, BB_WHITE, DTZ_PROBE_NO_EP);
    if (dtz_code_wins(code) && dtz_plies(code) >= low && dtz_plies(code) <= high) found.push_back(i);
  }
  std::fprintf(stderr, "%s: %zu positions won with the zeroing move %d to %d plies away\n", ending.name, found.size(),
               low, high);
  for (int k = 0; k < count && !found.empty(); ++k) {
    uint64_t i = found[found.size() * static_cast<std::size_t>(k) / static_cast<std::size_t>(count)];
    uint8_t squares[BB_MAX_MEN];
    BbMen men;
    bb_decode(ending, i, squares);
    bb_ending_men(ending, squares, men);
    std::printf("%s # %s dtz %d\n", fen_of(men, BB_WHITE).c_str(), ending.name,
                dtz_plies(dtz_probe(men, BB_WHITE, DTZ_PROBE_NO_EP)));
  }
  return 0;
}

int move(const char *fen) {
  BbMen men;
  int side = 0, ep_square = DTZ_PROBE_NO_EP;
  if (!parse_fen(fen, men, side, ep_square)) return fail(std::string("cannot read the FEN ") + fen);
  BbMove moves[BB_MAX_MOVES];
  int count = bb_moves(men, side, moves);
  int best = -1, best_code = 0;
  for (int m = 0; m < count; ++m) {
    BbMen after;
    bb_play(men, moves[m], after);
    // A double step gives the reply en passant, which the tables leave to the reader.
    int from = men.square[moves[m].man], to = moves[m].to;
    bool double_step = men.kind[moves[m].man] == BB_PAWN && (to - from == 16 || from - to == 16);
    int child = dtz_probe(after, side ^ 1, double_step ? (from + to) / 2 : DTZ_PROBE_NO_EP);
    if (child == DTZ_PROBE_NONE) return fail("no table answers after " + move_text(men, moves[m]));
    bool zeroing = moves[m].captured >= 0 || men.kind[moves[m].man] == BB_PAWN;
    int mine = dtz_parent_code(child, zeroing);
    if (best < 0 || dtz_rank(mine) > dtz_rank(best_code)) best = m, best_code = mine;
  }
  if (best < 0) return fail("no legal move");
  std::printf("%s %d\n", move_text(men, moves[best]).c_str(), best_code);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  bb_index_init();
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (argc < 4) return fail(std::string("a directory and a command are needed\n") + USAGE);
  if (dtz_probe_add_directory(argv[1]) == 0) return fail(std::string("no .qdtz tables in ") + argv[1]);
  if (!dtz_probe_set_cache(CACHE_BYTES)) return fail("no memory for the cache");
  if (std::strcmp(argv[2], "find") == 0 && argc == 7)
    return find(argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
  if (std::strcmp(argv[2], "move") == 0) return move(argv[3]);
  return fail(std::string("unknown command\n") + USAGE);
}
