// SPDX-License-Identifier: GPL-3.0-or-later
// The opening book: 16-byte big-endian records sorted by position key, read from
// the file at every lookup.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/board.h"
#include "board/move.h"

struct BookRecord {
  uint64_t key;
  uint16_t move;
  uint16_t weight;
  uint16_t extra1;
  uint16_t extra2;
};

extern std::FILE *book_stream;
extern int64_t book_records;

void book_open(const char *name);
void book_close();
void read_entry(BookRecord &record, int64_t n);
uint64_t read_integer(int count);
int64_t book_lower_bound(uint64_t key);
// A legal book move for the board, or NO_MOVE_CODE; random: weighted choice, else the heaviest.
Move book_pick(Board &board, bool random);
int random_index(int n);
