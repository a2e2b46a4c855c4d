// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/bitbase.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "board/geometry.h"
#include "core/util.h"
#include "egdb/shared_object.h"

bool bitbases_loaded = false;

namespace {

using LoadFunction = void (*)(char *path, int cache_size, int load_options);
using ProbeFunction = int (*)(int side, int white_king, int black_king, int piece1, int square1,
                              int piece2, int square2, int piece3, int square3);

ProbeFunction probe_entry = nullptr;

// The library loaded now, and its file: a load from a path that names the same
// file asks the library to load its bitbases again instead of reopening it.
struct LoadedLibrary {
  void *handle;
  LoadFunction load;
  unsigned long long identity[2];  // device and inode
};
LoadedLibrary loaded = {nullptr, nullptr, {0, 0}};

constexpr const char *LIBRARY_FILE = "egbbso64.so";

// The library's piece codes by 12-kind index (pawns, knights, bishops, rooks, queens).
constexpr int LIBRARY_CODE[12] = {6, 12, 5, 11, 4, 10, 3, 9, 2, 8, 0, 0};

int refuse_library() {
  egbb_unload();
  std::fputs("EgbbProbe not Loaded!\n", stdout);
  std::fflush(stdout);
  return 0;
}

// Loads the very file behind the descriptor: its name under /proc is reopened,
// never the path, which may have changed since it was tested.
void *open_library(int fd) {
  std::string name = "/proc/self/fd/" + std::to_string(fd);
  return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void start_library(const char *path, int cache_bytes, ProbeFunction probe) {
  std::string directory = path;
  loaded.load(directory.data(), cache_bytes, 0);
  probe_entry = probe;
  bitbases_loaded = true;
}

}  // namespace

int egbb_load(const char *path, int cache_bytes) {
  // The directory may end with either separator; the library file is joined to it.
  std::string file = path;
  if (!file.empty() && (file.back() == '/' || file.back() == '\\')) file.pop_back();
  file += "/";
  file += LIBRARY_FILE;
  // Only a regular file is loaded: a FIFO in its place must not block the engine.
  unsigned long long identity[2];
  int fd = my_open_regular_file(file.c_str(), identity);
  if (fd < 0) return refuse_library();
  // A cut-off or foreign file would bring the loader down instead of failing.
  if (!egbb_shared_object_sound(fd)) {
    close(fd);
    return refuse_library();
  }
  if (loaded.handle != nullptr && identity[0] == loaded.identity[0] && identity[1] == loaded.identity[1]) {
    close(fd);
    start_library(path, cache_bytes, probe_entry);
    return 1;
  }
  egbb_unload();
  void *library = open_library(fd);
  close(fd);
  if (library == nullptr) return refuse_library();
  auto load = reinterpret_cast<LoadFunction>(dlsym(library, "load_egbb_5men"));
  auto probe = reinterpret_cast<ProbeFunction>(dlsym(library, "probe_egbb_5men"));
  if (load == nullptr || probe == nullptr) {
    dlclose(library);
    return refuse_library();
  }
  loaded = {library, load, {identity[0], identity[1]}};
  start_library(path, cache_bytes, probe);
  return 1;
}

void egbb_unload() {
  bitbases_loaded = false;
  probe_entry = nullptr;
  if (loaded.handle != nullptr) dlclose(loaded.handle);
  loaded = {nullptr, nullptr, {0, 0}};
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
