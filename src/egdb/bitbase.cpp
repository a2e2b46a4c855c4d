// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/bitbase.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "board/geometry.h"

bool bitbases_loaded = false;

namespace {

using LoadFunction = void (*)(char *path, int cache_size, int load_options);
using ProbeFunction = int (*)(int side, int white_king, int black_king, int piece1, int square1,
                              int piece2, int square2, int piece3, int square3);

ProbeFunction probe_entry = nullptr;

constexpr const char *LIBRARY_FILE = "egbbso64.so";

// The library's piece codes by 12-kind index (pawns, knights, bishops, rooks, queens).
constexpr int LIBRARY_CODE[12] = {6, 12, 5, 11, 4, 10, 3, 9, 2, 8, 0, 0};

int refuse_library() {
  std::fputs("EgbbProbe not Loaded!\n", stdout);
  std::fflush(stdout);
  bitbases_loaded = false;
  probe_entry = nullptr;
  return 0;
}

}  // namespace

int egbb_load(const char *path, int cache_bytes) {
  // The directory may end with either separator; the library file is joined to it.
  std::string file = path;
  if (!file.empty() && (file.back() == '/' || file.back() == '\\')) file.pop_back();
  file += "/";
  file += LIBRARY_FILE;
  void *library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return refuse_library();
  auto load = reinterpret_cast<LoadFunction>(dlsym(library, "load_egbb_5men"));
  auto probe = reinterpret_cast<ProbeFunction>(dlsym(library, "probe_egbb_5men"));
  if (load == nullptr || probe == nullptr) {
    dlclose(library);
    return refuse_library();
  }
  std::string directory = path;
  load(directory.data(), cache_bytes, 0);
  probe_entry = probe;
  bitbases_loaded = true;
  return 1;
}

int egbb_probe(const Board &board) {
  if (!bitbases_loaded || board.men_total > 5) return EGBB_NO_ANSWER;
  int piece[3] = {0, 0, 0};
  int square[3] = {0, 0, 0};
  int found = 0;
  // The men besides the kings, in square order a1, b1, ..., h8.
  for (int sq = 0; sq < 64; ++sq) {
    int man = board.cell[index64_to_cell[sq]];
    if (man == CELL_EMPTY || (man & KIND_KING)) continue;
    piece[found] = LIBRARY_CODE[piece_kind12[man]];
    square[found] = sq;
    ++found;
  }
  int white_king = square_of_cell(board.officer[COLOUR_WHITE][0]);
  int black_king = square_of_cell(board.officer[COLOUR_BLACK][0]);
  return probe_entry(board.side, white_king, black_king, piece[0], square[0], piece[1], square[1],
                     piece[2], square[2]);
}
