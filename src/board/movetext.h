// SPDX-License-Identifier: GPL-3.0-or-later
// UCI move text in both directions, both castling notations included.
#pragma once

#include "board/board.h"
#include "board/move.h"

// A move built from 4 or 5 characters of text (not tested for legality), or NO_MOVE_CODE.
Move move_parse(const char *text, const Board &board);
// A cell from two characters, or 0.
int square_parse(const char *text);
// Writes the move's text; false, writing nothing, when size is below 6.
bool move_write(Move m, char *buffer, int size);
void square_write(int cell, char *buffer);
// Writes a 0-terminated sequence of moves into a 512-byte buffer.
void pv_write(const Move *moves, char *buffer);
bool move_valid(int m);

constexpr int PV_TEXT_SIZE = 512;
