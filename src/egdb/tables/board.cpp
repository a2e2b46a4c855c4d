// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/tables/board.h"

#include "board/rays.h"

namespace {

// Finds attacks and moves for a short list of men and judges whether positions are legal. King,
// knight and pawn steps come from tables that bb_board_init fills, while sliding men cut the
// engine's line tables at the first blocker. Moves are first generated without regard to the
// mover's king, then bb_moves keeps those that leave it unattacked. The step tables are zero until
// bb_board_init has run, so it must come before any attack, check, legality or move query;
// afterwards they are only read.
uint64_t king_reach[64];
uint64_t knight_reach[64];
uint64_t pawn_reach[2][64];
bool ready = false;

constexpr int KING_STEPS[8][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}, {-1, 0}, {0, -1}, {-1, -1}, {1, -1}};
constexpr int KNIGHT_STEPS[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};

bool on_board(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// The squares up to and including the first blocker along the line of a
// mailbox step (the engine's line tables).
template <int STEP>
uint64_t ray_attacks(int square, uint64_t occupied) {
  const uint64_t *line = RAYS.squares[ray_direction(STEP)];
  int first = ray_first_man<STEP>(occupied, square);
  // The line beyond the blocker is part of the line from the square, so the exclusive or removes
  // it and keeps the blocker. A rook on a1 with a man on d1: b1-h1 without e1-h1 leaves b1, c1 and
  // d1.
  return first < 0 ? line[square] : line[square] ^ line[first];
}

uint64_t rook_attacks(int square, uint64_t occupied) {
  return ray_attacks<1>(square, occupied) | ray_attacks<16>(square, occupied) | ray_attacks<-1>(square, occupied) |
         ray_attacks<-16>(square, occupied);
}

uint64_t bishop_attacks(int square, uint64_t occupied) {
  return ray_attacks<17>(square, occupied) | ray_attacks<15>(square, occupied) | ray_attacks<-17>(square, occupied) |
         ray_attacks<-15>(square, occupied);
}

void add_move(BbMove *moves, int &count, int man, int to, int captured, int promotion) {
  moves[count++] = {static_cast<int8_t>(man), static_cast<uint8_t>(to), static_cast<int8_t>(captured),
                    static_cast<uint8_t>(promotion)};
}

int man_on(const BbMen &men, int square) {
  for (int i = 0; i < men.count; ++i)
    if (men.square[i] == square) return i;
  return -1;
}

// Whether the move leaves the mover's own king attacked.
bool leaves_king_attacked(const BbMen &men, const BbMove &move, int side) {
  // On a capture the target's bit stays set, because the mover now stands there.
  uint64_t occupied = (bb_occupied(men) & ~bb_bit(men.square[move.man])) | bb_bit(move.to);
  // When the king itself moves, its destination is tested, as `men` still has it on the old
  // square.
  int king = men.kind[move.man] == BB_KING ? move.to : bb_king_of(men, side);
  BbMen after = men;
  after.square[move.man] = move.to;
  // The captured man is still in the list, so it is skipped; otherwise it would go on giving check
  // after being taken.
  return bb_attacked(after, king, side ^ 1, occupied, move.captured);
}

}  // namespace

void bb_board_init() {
  if (ready) return;
  for (int square = 0; square < 64; ++square) {
    int file = bb_file(square), rank = bb_rank(square);
    king_reach[square] = knight_reach[square] = 0;
    for (int i = 0; i < 8; ++i) {
      // File and rank are tested apart because square numbers wrap: one file right of h1 (7) would
      // be a2 (8).
      if (on_board(file + KING_STEPS[i][0], rank + KING_STEPS[i][1]))
        king_reach[square] |= bb_bit((rank + KING_STEPS[i][1]) * 8 + file + KING_STEPS[i][0]);
      if (on_board(file + KNIGHT_STEPS[i][0], rank + KNIGHT_STEPS[i][1]))
        knight_reach[square] |= bb_bit((rank + KNIGHT_STEPS[i][1]) * 8 + file + KNIGHT_STEPS[i][0]);
    }
    pawn_reach[BB_WHITE][square] = pawn_reach[BB_BLACK][square] = 0;
    // Diagonal steps only, since pushes do not attack. A white pawn on e4 (28) gets 35 and 37, d5
    // and f5.
    for (int df = -1; df <= 1; df += 2) {
      if (on_board(file + df, rank + 1)) pawn_reach[BB_WHITE][square] |= bb_bit(square + 8 + df);
      if (on_board(file + df, rank - 1)) pawn_reach[BB_BLACK][square] |= bb_bit(square - 8 + df);
    }
  }
  ready = true;
}

uint64_t bb_king_reach(int square) { return king_reach[square]; }
uint64_t bb_knight_reach(int square) { return knight_reach[square]; }

// Squares holding men of the same colour are included, so move generation must mask them out.
uint64_t bb_attacks(int kind, int colour, int square, uint64_t occupied) {
  switch (kind) {
    case BB_KING: return king_reach[square];
    case BB_QUEEN: return rook_attacks(square, occupied) | bishop_attacks(square, occupied);
    case BB_ROOK: return rook_attacks(square, occupied);
    case BB_BISHOP: return bishop_attacks(square, occupied);
    case BB_KNIGHT: return knight_reach[square];
    default: return pawn_reach[colour][square];
  }
}

uint64_t bb_occupied(const BbMen &men) {
  uint64_t occupied = 0;
  for (int i = 0; i < men.count; ++i) occupied |= bb_bit(men.square[i]);
  return occupied;
}

// Occupancy is passed apart from the list so that a position after a move can be tested without
// rebuilding the list.
bool bb_attacked(const BbMen &men, int target, int by_colour, uint64_t occupied, int skip) {
  for (int i = 0; i < men.count; ++i) {
    if (i == skip || men.colour[i] != by_colour) continue;
    if (bb_attacks(men.kind[i], by_colour, men.square[i], occupied) & bb_bit(target)) return true;
  }
  return false;
}

// Gives -1 without a king; callers here use the result as a shift count, so a king must be
// present.
int bb_king_of(const BbMen &men, int colour) {
  for (int i = 0; i < men.count; ++i)
    if (men.kind[i] == BB_KING && men.colour[i] == colour) return men.square[i];
  return -1;
}

bool bb_in_check(const BbMen &men, int colour) {
  return bb_attacked(men, bb_king_of(men, colour), colour ^ 1, bb_occupied(men), -1);
}

bool bb_legal(const BbMen &men, int side) {
  // The count is checked first because it bounds the reads of the arrays below.
  if (men.count < 2 || men.count > BB_MAX_MEN || (side != BB_WHITE && side != BB_BLACK)) return false;
  uint64_t occupied = 0;
  int kings[2] = {0, 0};
  for (int i = 0; i < men.count; ++i) {
    // Ranges come before use: the square becomes a shift count and the colour an index into
    // `kings`.
    if (men.square[i] > 63 || men.kind[i] >= BB_KINDS || men.colour[i] > 1) return false;
    if (occupied & bb_bit(men.square[i])) return false;
    occupied |= bb_bit(men.square[i]);
    if (men.kind[i] == BB_KING) ++kings[men.colour[i]];
    if (men.kind[i] == BB_PAWN && (bb_rank(men.square[i]) == 0 || bb_rank(men.square[i]) == 7)) return false;
  }
  // Must precede the bb_king_of calls below, which rely on each king being there.
  if (kings[BB_WHITE] != 1 || kings[BB_BLACK] != 1) return false;
  if (king_reach[bb_king_of(men, BB_WHITE)] & bb_bit(bb_king_of(men, BB_BLACK))) return false;
  return !bb_attacked(men, bb_king_of(men, side ^ 1), side, occupied, -1);
}

namespace {

template <bool CAPTURES_ONLY>
int pseudo_moves_of(const BbMen &men, int side, BbMove *moves) {
  uint64_t occupied = bb_occupied(men);
  uint64_t own = 0;
  for (int i = 0; i < men.count; ++i)
    if (men.colour[i] == side) own |= bb_bit(men.square[i]);
  int enemy_king = bb_king_of(men, side ^ 1);
  int count = 0;
  for (int i = 0; i < men.count; ++i) {
    if (men.colour[i] != side) continue;
    int from = men.square[i];
    uint64_t targets;
    if (men.kind[i] == BB_PAWN) {
      int forward = side == BB_WHITE ? 8 : -8;
      // A diagonal step needs an enemy man on the target, so en passant never appears here.
      targets = pawn_reach[side][from] & occupied & ~own;
      // The double step is nested so that a man directly in front blocks it too. From e2 (12) the
      // targets are 20, then 28.
      if (!CAPTURES_ONLY && !(occupied & bb_bit(from + forward))) {
        targets |= bb_bit(from + forward);
        int start_rank = side == BB_WHITE ? 1 : 6;
        if (bb_rank(from) == start_rank && !(occupied & bb_bit(from + 2 * forward)))
          targets |= bb_bit(from + 2 * forward);
      }
    } else {
      targets = bb_attacks(men.kind[i], side, from, occupied) & ~own;
    }
    // Taking a king would make bb_play drop it from the list, and bb_king_of would then find none.
    targets &= ~bb_bit(enemy_king);
    if (CAPTURES_ONLY) targets &= occupied;
    // Each turn clears the lowest set bit, so targets come in ascending square order.
    for (; targets; targets &= targets - 1) {
      int to = __builtin_ctzll(targets);
      int captured = (occupied & bb_bit(to)) ? man_on(men, to) : -1;
      if (men.kind[i] == BB_PAWN && (bb_rank(to) == 0 || bb_rank(to) == 7)) {
        for (int kind = BB_QUEEN; kind <= BB_KNIGHT; ++kind) add_move(moves, count, i, to, captured, kind);
      } else {
        add_move(moves, count, i, to, captured, 0);
      }
    }
  }
  return count;
}

}  // namespace

int bb_pseudo_moves(const BbMen &men, int side, BbMove *moves) { return pseudo_moves_of<false>(men, side, moves); }

int bb_pseudo_captures(const BbMen &men, int side, BbMove *moves) { return pseudo_moves_of<true>(men, side, moves); }

int bb_moves(const BbMen &men, int side, BbMove *moves) {
  // A legal position leaves one side at most four men; a king and three queens have at most 8 + 3
  // * 27 = 89 moves, which fits.
  BbMove candidates[BB_MAX_MOVES];
  int candidate_count = bb_pseudo_moves(men, side, candidates);
  int count = 0;
  for (int m = 0; m < candidate_count; ++m)
    if (!leaves_king_attacked(men, candidates[m], side)) moves[count++] = candidates[m];
  return count;
}

// `after` must be a different object from `men`: resetting its count first would otherwise end the
// loop at once.
void bb_play(const BbMen &men, const BbMove &move, BbMen &after) {
  after.count = 0;
  for (int i = 0; i < men.count; ++i) {
    // Men behind the captured one move down a place: with man 1 taken, man 3 becomes man 2.
    // Indexes from before the move no longer hold.
    if (i == move.captured) continue;
    int n = after.count++;
    after.kind[n] = i == move.man && move.promotion ? move.promotion : men.kind[i];
    after.colour[n] = men.colour[i];
    after.square[n] = i == move.man ? move.to : men.square[i];
  }
}

int bb_unmoves(const BbMen &men, int mover, BbMove *from) {
  uint64_t occupied = bb_occupied(men);
  int count = 0;
  for (int i = 0; i < men.count; ++i) {
    if (men.colour[i] != mover) continue;
    int square = men.square[i];
    uint64_t origins;
    if (men.kind[i] == BB_PAWN) {
      // A pawn came one step, or two from its start rank, along its file.
      int back = mover == BB_WHITE ? -8 : 8;
      // Counted from the mover's own side, so the tests below serve both colours.
      int rank = mover == BB_WHITE ? bb_rank(square) : 7 - bb_rank(square);
      origins = 0;
      // A pawn on its start rank (1) has no earlier square. A white pawn on e4 (28) may come from
      // 20, and from 12 only if 20 is empty as well, since it passed over it.
      if (rank >= 2 && !(occupied & bb_bit(square + back))) {
        origins |= bb_bit(square + back);
        if (rank == 3 && !(occupied & bb_bit(square + 2 * back))) origins |= bb_bit(square + 2 * back);
      }
    } else {
      // Every other man moves the same way back as forward.
      origins = bb_attacks(men.kind[i], mover, square, occupied) & ~occupied;
    }
    // Here `to` carries the square the man came from.
    for (; origins; origins &= origins - 1) add_move(from, count, i, __builtin_ctzll(origins), -1, 0);
  }
  return count;
}

int bb_en_passant_positions(const BbMen &men, int side, int ep_square, BbMen after[2]) {
  // The victim stands one rank behind the target as the capturer sees it: White taking onto d6
  // (43) removes the pawn on d5 (35).
  int victim_square = side == BB_WHITE ? ep_square - 8 : ep_square + 8;
  int victim = -1;
  for (int i = 0; i < men.count; ++i)
    if (men.square[i] == victim_square && men.kind[i] == BB_PAWN && men.colour[i] != side) victim = i;
  if (victim < 0 || ep_square < 16 || ep_square >= 48) return 0;
  int count = 0;
  for (int i = 0; i < men.count; ++i) {
    // The rank test excludes diagonal neighbours, and the distance keeps the a and h files apart.
    bool beside = bb_rank(men.square[i]) == bb_rank(victim_square) && bb_distance(men.square[i], victim_square) == 1;
    if (men.kind[i] != BB_PAWN || men.colour[i] != side || !beside) continue;
    // bb_play removes the victim by index, so it need not stand on the target square.
    bb_play(men, BbMove{static_cast<int8_t>(i), static_cast<uint8_t>(ep_square), static_cast<int8_t>(victim), 0},
            after[count]);
    // An illegal capture leaves the count alone, so the next one overwrites its slot. Testing the
    // finished position also catches a king exposed by both pawns leaving the rank.
    if (!bb_in_check(after[count], side)) ++count;
  }
  return count;
}
