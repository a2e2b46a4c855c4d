// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/tables/ending.h"

#include <cstring>

namespace {

// Packs the men of an ending into a 20-bit signature and unfolds a signature into the ending's
// name, table order and index sizes. Names are parsed into a signature and positions are summed
// into one; bb_ending_of exchanges the colours when compare_sides finds Black stronger, so an
// ending and its mirror share one description. bb_ending_arrange applies the same exchange to the
// squares of a position. Kings have no bits in the signature and are handled apart.
constexpr char KIND_LETTER[BB_KINDS] = {'k', 'q', 'r', 'b', 'n', 'p'};

// A black pawn, the last kind, lands at 2 * (5 + 4) = 18, so a signature ends at bit 19. A king
// has no place here and must not be passed.
int shift_of(int colour, int kind) { return 2 * (colour * 5 + kind - BB_QUEEN); }

int weight_of(BbSignature signature, int colour) {
  int weight = 0;
  for (int kind = BB_QUEEN; kind <= BB_PAWN; ++kind)
    weight += BB_KIND_UNITS[kind] * bb_signature_count(signature, colour, kind);
  return weight;
}

// >0 when White is stronger, <0 when Black is, 0 for the same men.
int compare_sides(BbSignature signature) {
  int difference = weight_of(signature, BB_WHITE) - weight_of(signature, BB_BLACK);
  if (difference != 0) return difference;
  // Equal weights are settled by the first kind, from queens on, whose counts differ. Exchanging
  // the colours negates the result, so of two mirrored endings exactly one is White-strong.
  for (int kind = BB_QUEEN; kind <= BB_PAWN; ++kind) {
    difference = bb_signature_count(signature, BB_WHITE, kind) - bb_signature_count(signature, BB_BLACK, kind);
    if (difference != 0) return difference;
  }
  return 0;
}

// Ways to place `count` like men on n squares, for one to three men: a pair on 64 squares gives 64
// * 63 / 2 = 2016.
uint32_t subsets(uint32_t n, int count) {
  return count == 1 ? n : count == 2 ? n * (n - 1) / 2 : n * (n - 1) * (n - 2) / 6;
}

int men_of(BbSignature signature) {
  int men = 2;
  for (int colour = 0; colour < 2; ++colour)
    for (int kind = BB_QUEEN; kind <= BB_PAWN; ++kind) men += bb_signature_count(signature, colour, kind);
  return men;
}

// Counts of one side's men from the letters after its king; false on anything else.
bool read_side(const char *text, int length, int *counts) {
  if (length < 1 || text[0] != 'k') return false;
  for (int i = 1; i < length; ++i) {
    // The search starts at the queen, so a second 'k' matches nothing and is refused.
    int kind = BB_QUEEN;
    while (kind <= BB_PAWN && KIND_LETTER[kind] != text[i]) ++kind;
    if (kind > BB_PAWN) return false;
    ++counts[kind];
  }
  return true;
}

}  // namespace

BbSignature bb_signature_of(const BbMen &men) {
  BbSignature signature = 0;
  // Adding counts correctly up to three men of a kind; a fourth would carry into the next kind's
  // bits.
  for (int i = 0; i < men.count; ++i)
    if (men.kind[i] != BB_KING) signature += bb_signature_one(men.colour[i], men.kind[i]);
  return signature;
}

int bb_signature_count(BbSignature signature, int colour, int kind) {
  return static_cast<int>((signature >> shift_of(colour, kind)) & 3);
}

BbSignature bb_signature_swapped(BbSignature signature) {
  return ((signature & 0x3ff) << 10) | (signature >> 10);
}

bool bb_signature_white_strong(BbSignature signature) { return compare_sides(signature) >= 0; }

void bb_ending_of(BbSignature signature, BbEnding &ending) {
  std::memset(&ending, 0, sizeof ending);
  if (!bb_signature_white_strong(signature)) signature = bb_signature_swapped(signature);
  ending.signature = signature;
  ending.men = 2;
  ending.kind[0] = ending.kind[1] = BB_KING;
  ending.colour[0] = BB_WHITE;
  ending.colour[1] = BB_BLACK;
  int length = 0;
  for (int colour = 0; colour < 2; ++colour) {
    ending.name[length++] = 'k';
    for (int kind = BB_QUEEN; kind <= BB_PAWN; ++kind) {
      int count = bb_signature_count(signature, colour, kind);
      if (count == 0) continue;
      if (kind == BB_PAWN) ending.pawns = true;
      // ending.men is still the index of the group's first man, as its men are appended just
      // below. In "krpkr" the groups start at 2, 3 and 4, and get the sizes 64, 48 and 64 once all
      // are known.
      ending.group[ending.groups++] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(kind),
                                       static_cast<uint8_t>(count), static_cast<uint8_t>(ending.men), 0};
      for (int n = 0; n < count; ++n) {
        ending.kind[ending.men] = static_cast<uint8_t>(kind);
        ending.colour[ending.men] = static_cast<uint8_t>(colour);
        ++ending.men;
        ending.name[length++] = KIND_LETTER[kind];
      }
    }
  }
  ending.name[length] = 0;
  ending.groups_size = 1;
  for (int g = 0; g < ending.groups; ++g) {
    ending.group[g].size = subsets(ending.group[g].kind == BB_PAWN ? 48 : 64, ending.group[g].count);
    ending.groups_size *= ending.group[g].size;
  }
}

BbParse bb_ending_parse(const char *text, BbEnding &ending) {
  char name[64];
  int length = 0;
  for (; text[length] != 0; ++length) {
    if (length >= 63) return BB_PARSE_UNKNOWN;
    char c = text[length];
    name[length] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  name[length] = 0;
  const char *second = length > 1 ? std::strchr(name + 1, 'k') : nullptr;
  if (second == nullptr || std::strchr(second + 1, 'k') != nullptr) return BB_PARSE_UNKNOWN;
  int first_length = static_cast<int>(second - name);
  int counts[2][BB_KINDS] = {};
  if (!read_side(name, first_length, counts[0]) ||
      !read_side(second, length - first_length, counts[1]))
    return BB_PARSE_UNKNOWN;
  int men = length;
  // Tested before the signature is summed, since four or more of a kind would not fit its two
  // bits.
  if (men > BB_MAX_MEN) return BB_PARSE_TOO_MANY;
  if (men < 3) return BB_PARSE_UNKNOWN;
  BbSignature signature = 0;
  for (int colour = 0; colour < 2; ++colour)
    for (int kind = BB_QUEEN; kind <= BB_PAWN; ++kind)
      signature += static_cast<BbSignature>(counts[colour][kind]) * bb_signature_one(colour, kind);
  bb_ending_of(signature, ending);
  return BB_PARSE_OK;
}

int bb_endings_up_to(int max_men, BbEnding *endings, int capacity) {
  int found = 0;
  for (int men = 3; men <= max_men && men <= BB_MAX_MEN; ++men) {
    // With at most three men besides the kings every count fits its two bits.
    for (BbSignature signature = 1; signature < (BbSignature{1} << 20); ++signature) {
      if (men_of(signature) != men || compare_sides(signature) < 0) continue;
      if (found < capacity) bb_ending_of(signature, endings[found]);
      // Endings past the capacity are counted but not stored, so a result above `capacity` tells
      // the caller how much room is needed. With max_men 3 the result is 5, one for each kind.
      ++found;
    }
  }
  return found;
}

bool bb_ending_arrange(const BbEnding &ending, const BbMen &men, int side, uint8_t *squares, int &table_side) {
  BbSignature signature = bb_signature_of(men);
  bool exchange = signature != ending.signature;
  if (exchange && bb_signature_swapped(signature) != ending.signature) return false;
  int next[BB_MAX_MEN];
  int fill = 0;
  for (int i = 0; i < ending.men; ++i) next[i] = 0;
  // The next free place of each group, found by kind and colour.
  for (int i = 0; i < men.count; ++i) {
    int colour = men.colour[i] ^ (exchange ? 1 : 0);
    // Flipping the upper three bits turns the board top to bottom and keeps the file: 12 becomes
    // 52.
    int square = men.square[i] ^ (exchange ? 56 : 0);
    if (men.kind[i] == BB_KING) {
      squares[colour] = static_cast<uint8_t>(square);
      ++fill;
      continue;
    }
    for (int g = 0; g < ending.groups; ++g) {
      const BbGroup &group = ending.group[g];
      if (group.colour != colour || group.kind != men.kind[i]) continue;
      squares[group.first + next[g]++] = static_cast<uint8_t>(square);
      ++fill;
      break;
    }
  }
  table_side = side ^ (exchange ? 1 : 0);
  // The signature leaves kings out, so a position lacking one gets this far and is refused by the
  // count.
  return fill == ending.men;
}

// The men come back in the table's colours; an exchange made by bb_ending_arrange is not undone.
void bb_ending_men(const BbEnding &ending, const uint8_t *squares, BbMen &men) {
  men.count = ending.men;
  for (int i = 0; i < ending.men; ++i) {
    men.kind[i] = ending.kind[i];
    men.colour[i] = ending.colour[i];
    men.square[i] = squares[i];
  }
}
