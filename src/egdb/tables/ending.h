// SPDX-License-Identifier: GPL-3.0-or-later
// Endings: which men are on the board, named like "krpkr" (the stronger side's
// king and men, then the other side's), and the order of the men in a table.
//
// A table is stored with the stronger side as White. A position whose stronger
// side is Black is read with the colours exchanged and the board turned top to
// bottom. When both sides have the same men, either colour reads the same table.
#pragma once

#include <cstdint>

#include "egdb/tables/board.h"

// Counts of queens, rooks, bishops, knights and pawns for each colour, two bits
// each: bits 2 * (colour * 5 + kind - BB_QUEEN).
using BbSignature = uint32_t;

constexpr int BB_NAME_BYTES = 12;

// Men of one colour and kind, next to each other in a table's order.
struct BbGroup {
  uint8_t colour;
  uint8_t kind;
  uint8_t count;
  uint8_t first;  // index of its first man
  uint32_t size;  // its places in the index: the count-subsets of 64 squares, or of 48 for pawns
};

struct BbEnding {
  char name[BB_NAME_BYTES];
  BbSignature signature;
  bool pawns;
  // The men in table order: White's king, Black's king, then the groups,
  // White's men before Black's, each colour queens first and pawns last.
  int men;
  uint8_t kind[BB_MAX_MEN];
  uint8_t colour[BB_MAX_MEN];
  int groups;
  BbGroup group[BB_MAX_MEN - 2];
  uint32_t groups_size;  // product of the group sizes
};

// One man of this colour and kind.
inline BbSignature bb_signature_one(int colour, int kind) {
  return BbSignature{1} << (2 * (colour * 5 + kind - BB_QUEEN));
}
BbSignature bb_signature_of(const BbMen &men);
int bb_signature_count(BbSignature signature, int colour, int kind);
// The same men with the colours exchanged.
BbSignature bb_signature_swapped(BbSignature signature);
// Whether White is the side a table stores as the stronger one.
bool bb_signature_white_strong(BbSignature signature);

// The ending as its table stores it (the stronger side as White).
void bb_ending_of(BbSignature signature, BbEnding &ending);

enum BbParse { BB_PARSE_OK, BB_PARSE_UNKNOWN, BB_PARSE_TOO_MANY };
// Reads a name such as "krkn" or "KNKR" (either side first, men in any order);
// the ending comes back with the stronger side first in its name.
BbParse bb_ending_parse(const char *text, BbEnding &ending);

// Every ending with two kings and between one and `max_men - 2` other men, each
// once (as its table stores it), fewer men first.
int bb_endings_up_to(int max_men, BbEnding *endings, int capacity);

// The position in table order, with the colours exchanged when the stronger side
// is Black: false when the men do not make this ending.
bool bb_ending_arrange(const BbEnding &ending, const BbMen &men, int side, uint8_t *squares, int &table_side);
// The men of a table position.
void bb_ending_men(const BbEnding &ending, const uint8_t *squares, BbMen &men);
