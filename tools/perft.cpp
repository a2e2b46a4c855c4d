// SPDX-License-Identifier: GPL-3.0-or-later
// quarvel-perft: counts the leaves of the legal move tree with the engine's own
// generators, legality tests and move routines.
//
//   quarvel-perft [--chess960] [--divide] DEPTH [FEN]
//   quarvel-perft --epd FILE [--max-nodes N]

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/attack.h"
#include "board/board.h"
#include "board/geometry.h"
#include "board/keys.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/see.h"
#include "uci/uci.h"

static Board board;

static uint64_t perft(int depth) {
  // The last ply counts the moves without playing them, or most of them without listing them.
  if (depth <= 1) return static_cast<uint64_t>(gen_legal_count(board));
  MoveList list;
  gen_legal_all(board, list);
  uint64_t nodes = 0;
  for (int i = 0; i < list.count; ++i) {
    MoveUndo undo;
    Move m = list.entries[i];
    board_play(board, undo, m);
    nodes += perft(depth - 1);
    board_unplay(board, undo, m);
  }
  return nodes;
}

static uint64_t perft_root(int depth) { return depth <= 0 ? 1 : perft(depth); }

static void square_text(int square, char *out) {
  out[0] = static_cast<char>('a' + (square & 7));
  out[1] = static_cast<char>('1' + (square >> 3));
}

// UCI text of a move; castling as king takes rook in Chess960, else by the king's destination.
static void move_text(Move m, bool chess960, char *out) {
  int from = move_from_square(m), to = move_to_square(m);
  if (move_type(m) == MOVE_TYPE_CASTLING && !chess960) to = (from & 56) + (to > from ? 6 : 2);
  square_text(from, out);
  square_text(to, out + 2);
  int length = 4;
  if (move_type(m) == MOVE_TYPE_PROMOTION) out[length++] = "nbrq"[move_promotion_field(m)];
  out[length] = '\0';
}

static double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

static int run_depth(int depth, const char *fen, bool chess960, bool divide) {
  board_from_fen(board, fen);
  double start = now_ms();
  uint64_t nodes = 0;
  if (divide && depth >= 1) {
    MoveList list;
    gen_legal_all(board, list);
    for (int i = 0; i < list.count; ++i) {
      MoveUndo undo;
      Move m = list.entries[i];
      board_play(board, undo, m);
      uint64_t count = perft_root(depth - 1);
      board_unplay(board, undo, m);
      char text[8];
      move_text(m, chess960, text);
      std::printf("%s: %" PRIu64 "\n", text, count);
      nodes += count;
    }
  } else {
    nodes = perft_root(depth);
  }
  double ms = now_ms() - start;
  uint64_t nps = ms > 0 ? static_cast<uint64_t>(static_cast<double>(nodes) * 1000.0 / ms) : 0;
  std::printf("nodes %" PRIu64 " time %.0f nps %" PRIu64 "\n", nodes, ms, nps);
  return 0;
}

// Checks one suite line "FEN ;D1 n ;D2 n ..."; counts passes and failures.
static void check_epd_line(const std::string &line, uint64_t max_nodes, int &passed, int &failed) {
  size_t semi = line.find(';');
  if (semi == std::string::npos) return;
  std::string fen = line.substr(0, semi);
  while (!fen.empty() && (fen.back() == ' ' || fen.back() == '\t')) fen.pop_back();
  for (size_t at = semi; at != std::string::npos; at = line.find(';', at + 1)) {
    int depth = 0;
    unsigned long long expected = 0;
    if (std::sscanf(line.c_str() + at, ";D%d %llu", &depth, &expected) != 2) continue;
    if (expected > max_nodes) continue;
    board_from_fen(board, fen.c_str());
    uint64_t got = perft_root(depth);
    if (got == expected) {
      ++passed;
    } else {
      ++failed;
      std::printf("%s depth %d expected %llu got %" PRIu64 "\n", fen.c_str(), depth, expected, got);
    }
  }
}

static int run_epd(const char *path, uint64_t max_nodes) {
  std::FILE *file = std::fopen(path, "r");
  if (file == nullptr) {
    std::fprintf(stderr, "quarvel-perft: cannot open %s\n", path);
    return 1;
  }
  int passed = 0, failed = 0;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    check_epd_line(line, max_nodes, passed, failed);
  }
  std::fclose(file);
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed > 0 ? 1 : 0;
}

static const char *const USAGE =
    "usage: quarvel-perft [--chess960] [--divide] DEPTH [FEN]\n"
    "       quarvel-perft --epd FILE [--max-nodes N]\n";

static int usage() {
  std::fputs(USAGE, stderr);
  return 2;
}

static int help() {
  std::fputs(USAGE, stdout);
  std::fputs("Counts the leaves of the legal move tree to DEPTH from FEN (default the start\n"
             "position); --divide also counts them per first move, --chess960 writes castling\n"
             "as the king taking its rook. --epd checks every line of FILE (a FEN followed by\n"
             "\";D1 count\" fields), skipping counts above N (default 50000000).\n",
             stdout);
  return 0;
}

int main(int argc, char **argv) {
  startup_tables();
  bool chess960 = false, divide = false;
  const char *epd = nullptr;
  uint64_t max_nodes = 50000000;
  int depth = -1;
  const char *fen = OPENING_FEN;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return help();
    if (std::strcmp(arg, "--chess960") == 0) {
      chess960 = true;
    } else if (std::strcmp(arg, "--divide") == 0) {
      divide = true;
    } else if (std::strcmp(arg, "--epd") == 0 && i + 1 < argc) {
      epd = argv[++i];
    } else if (std::strcmp(arg, "--max-nodes") == 0 && i + 1 < argc) {
      max_nodes = std::strtoull(argv[++i], nullptr, 10);
    } else if (depth < 0 && arg[0] >= '0' && arg[0] <= '9') {
      depth = std::atoi(arg);
    } else if (depth >= 0 && fen == OPENING_FEN) {
      fen = arg;
    } else {
      return usage();
    }
  }
  if (epd != nullptr) return run_epd(epd, max_nodes);
  if (depth < 0) return usage();
  return run_depth(depth, fen, chess960, divide);
}
