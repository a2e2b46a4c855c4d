// SPDX-License-Identifier: GPL-3.0-or-later
// Bitbase probing through a library loaded at run time.
#pragma once

#include "board/board.h"

constexpr int EGBB_NO_ANSWER = 99999;

extern bool bitbases_loaded;

// Loads the library from the directory `path` with a cache of cache_bytes, in
// place of any library loaded before; 1 on success. Only a regular file (or a
// link to one) holding a whole shared object for this machine is loaded; on
// failure "EgbbProbe not Loaded!" is printed once and no bitbases remain.
int egbb_load(const char *path, int cache_bytes);
// Forgets the library and its bitbases.
void egbb_unload();
// The library's score for the side to move, or EGBB_NO_ANSWER (also when not loaded
// or when the board has more than three men besides the kings).
int egbb_probe(const Board &board);
