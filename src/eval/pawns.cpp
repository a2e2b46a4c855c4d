// SPDX-License-Identifier: GPL-3.0-or-later
#include "eval/pawns.h"

#include <cstdint>
#include <cstring>

#include "board/geometry.h"
#include "core/util.h"
#include "eval/eval_cache.h"
#include "eval/eval_params.h"

namespace {

// Scores the pawn structure of both sides and keeps the result in a direct-mapped table, so a
// repeated pawn configuration costs one lookup. pawn_probe picks a slot by the low bits of the
// pawn key, compares the high bits with the slot's lock and on a mismatch calls pawn_compute,
// which builds a PawnView per side and runs score_pawn over that side's pawns. Bonuses and
// penalties gather in a SideScore, while facts such as passed files go straight into the entry.
// The table is shared state, allocated by the first probe if it does not exist yet.
PawnEntry *pawn_table = nullptr;

// Centre weight of a file column (4..11) or a relative rank (1..8): 0, 3, 5, 6, 6, 5, 3, 0.
constexpr int CENTRE_WEIGHT[8] = {0, 3, 5, 6, 6, 5, 3, 0};

// Candidate bonus share by relative rank (quarters of the way to promotion in 256ths).
constexpr int CANDIDATE_SHARE[9] = {0, 0, 0, 0, 26, 77, 154, 256, 0};

// The pawn masks of one side seen from that side: own[col] and the opponent's mirrored.
struct PawnView {
  int own[16];
  int opp[16];
};

PawnView view_of(const Board &board, int colour) {
  PawnView v;
  for (int col = 0; col < 16; ++col) {
    v.own[col] = board.pawn_ranks[colour][col];
    // Mirroring puts enemy pawns on the same relative lines as own ones, so the tests below serve
    // both colours: relative rank r is line r + 3 in either mask.
    v.opp[col] = mask_reversed[board.pawn_ranks[opponent(colour)][col]];
  }
  return v;
}

// Relative rank 1..8 of a cell for a colour.
int relative_rank(int cell, int colour) { return (cell_row(cell) ^ rank_flip[colour]) - 3; }

int square_colour(int cell) { return (cell_row(cell) + cell_col(cell)) & 1; }

bool holds_pawn(const Board &board, int cell) { return (board.cell[cell] & KIND_PAWN_MASK) != 0 && board.cell[cell] != CELL_OFFBOARD; }

// Weight of a pawn towards its side's count on its square colour.
int colour_weight_term(const Board &board, int cell, int colour) {
  int rank = relative_rank(cell, colour);
  int w = CENTRE_WEIGHT[rank - 1] + CENTRE_WEIGHT[cell_col(cell) - 4];
  w *= w;
  int own_pawn = pawn_of_colour[colour];
  int enemy_pawn = pawn_of_colour[opponent(colour)];
  int push = pawn_push[colour];
  int front = cell + push;
  int beside = (board.cell[cell - 1] == own_pawn) + (board.cell[cell + 1] == own_pawn);
  int front_attackers = (board.cell[front + push - 1] == enemy_pawn) + (board.cell[front + push + 1] == enemy_pawn);
  // The pawn counts as fixed when a pawn of either colour stands in front, or when more enemy
  // pawns attack the square ahead than own pawns beside it can guard.
  bool fixed = holds_pawn(board, front) || beside - front_attackers < 0;
  bool attacked = board.cell[cell + push - 1] == enemy_pawn || board.cell[cell + push + 1] == enemy_pawn;
  // A pawn on rank 4 of column 8 has w = (6 + 6) squared = 144: it adds 144 when fixed and not
  // attacked by a pawn, otherwise 72.
  return (fixed && !attacked) ? w : w / 2;
}

struct SideScore {
  int opening;
  int endgame;
};

bool is_backward(const PawnView &v, int col, int rank, int adjacent) {
  // A neighbour level with the pawn or behind it can still come up in support, so the pawn is not
  // backward.
  if ((adjacent & lines_upto[rank + 3]) != 0) return false;
  int opp_adjacent = v.opp[col - 1] | v.opp[col + 1];
  int file_both = v.own[col] | v.opp[col];
  // With a neighbour one rank ahead, a single step would bring the pawn level, so it is backward
  // only if that step is blocked or covered by an enemy pawn.
  if (adjacent & line_bit[rank + 4]) {
    bool held = (opp_adjacent & (line_bit[rank + 4] | line_bit[rank + 5])) != 0 || (file_both & line_bit[rank + 4]) != 0;
    if (!held) return false;
  }
  if (rank == 2 && (adjacent & line_bit[7])) {
    bool held = (opp_adjacent & (line_bit[6] | line_bit[7] | line_bit[8])) != 0 ||
                (file_both & (line_bit[6] | line_bit[7])) != 0;
    if (!held) return false;
  }
  return true;
}

bool is_candidate(const PawnView &v, int col, int rank) {
  // Compares own neighbours level or behind with the enemy neighbours still ahead; safety then
  // compares the pawn's actual defenders with its attackers.
  int support = mask_count[v.own[col - 1] & lines_upto[rank + 3]] + mask_count[v.own[col + 1] & lines_upto[rank + 3]] -
                mask_count[v.opp[col - 1] & lines_above[rank + 3]] - mask_count[v.opp[col + 1] & lines_above[rank + 3]];
  int safety = mask_count[v.own[col - 1] & line_bit[rank + 2]] + mask_count[v.own[col + 1] & line_bit[rank + 2]] -
               mask_count[v.opp[col - 1] & line_bit[rank + 4]] - mask_count[v.opp[col + 1] & line_bit[rank + 4]];
  return support >= 0 && safety >= 0;
}

void add_candidate(SideScore &s, int rank) {
  if (pawn_params.new_passer_eval) {
    int v = rank == 2 ? 1 : rank - 2;
    s.opening += v * v;
    s.endgame += 3 * v * v;
    return;
  }
  // For rank 5 the share is 77, giving 5 + 15 = 20 in the opening and 10 + 30 = 40 in the endgame;
  // the other formula gives 9 and 27.
  int q = CANDIDATE_SHARE[rank];
  s.opening += 5 + (50 * q + 128) / 256;
  s.endgame += 10 + (100 * q + 128) / 256;
}

void add_duo(SideScore &s, const Board &board, int cell, int colour, int rank) {
  // Looking only at the higher column counts each pair once, on its lower-column pawn; three
  // abreast make two duos.
  if (!pawn_params.duo || board.cell[cell + 1] != pawn_of_colour[colour]) return;
  int file = cell_col(cell) - 4;
  s.opening += pawn_params.duo_rank[rank] * pawn_params.duo_file_open[file] * pawn_params.duo_weight_open;
  s.endgame += pawn_params.duo_rank[rank] * pawn_params.duo_file_end[file] * pawn_params.duo_weight_end;
}

// Scores one pawn and records its facts in the entry.
void score_pawn(PawnEntry &e, SideScore &s, int sums[2], const Board &board, const PawnView &v, int cell, int colour) {
  int col = cell_col(cell);
  int rank = relative_rank(cell, colour);
  if (rank == 2) e.second_rank[colour] |= 1;
  sums[square_colour(cell)] += colour_weight_term(board, cell, colour);
  int adjacent = v.own[col - 1] | v.own[col + 1];
  bool cross = (mask_reversed[v.own[col + 1]] & line_bit[rank + 3]) != 0;
  // Only a pawn with an own pawn behind it is charged, so two on a file pay once and three pay
  // twice.
  bool doubled = (v.own[col] & lines_below[rank + 3]) != 0;
  bool isolated = adjacent == 0;
  bool backward = !isolated && is_backward(v, col, rank, adjacent);
  bool open = ((v.own[col] | v.opp[col]) & lines_above[rank + 3]) == 0;
  // Requiring open means that of doubled pawns only the front one can be passed.
  bool passed = open && ((v.opp[col - 1] | v.opp[col + 1]) & lines_above[rank + 3]) == 0;
  bool candidate = open && !passed && is_candidate(v, col, rank);
  if (passed) e.passed_files[colour] |= static_cast<uint8_t>(1 << (col - 4));
  if (cross) s.opening -= 5;
  if (doubled) {
    s.opening -= 10;
    s.endgame -= 20;
  }
  if (isolated) {
    s.opening -= open ? 20 : 10;
    s.endgame -= 20;
  }
  if (backward) {
    s.opening -= open ? 16 : 8;
    s.endgame -= 10;
  }
  // Excluding isolated pawns guarantees a non-zero adjacent mask for the lookup. A pawn on rank 6
  // whose foremost neighbour is on rank 4 qualifies, since 6 - 4 = 2.
  bool weak_advanced = !cross && !doubled && !isolated && !backward && rank >= 5 &&
                       rank - (mask_highest_line[adjacent] - 3) >= 2;
  if (weak_advanced) {
    s.opening -= open ? 5 : 0;
    s.endgame -= open ? 10 : 5;
  }
  if (candidate) add_candidate(s, rank);
  add_duo(s, board, cell, colour, rank);
}

// The most advanced pawn when all of a side's pawns share a file no enemy neighbour passes.
uint8_t single_file_of(const PawnView &v, int files) {
  if (mask_count[files] != 1) return 0;
  int col = mask_lowest_line[files];
  int rearmost = mask_lowest_line[v.own[col]] - 3;
  // Testing from the rearmost pawn covers the others too. An enemy pawn on the file itself does
  // not matter here.
  if (((v.opp[col - 1] | v.opp[col + 1]) & lines_above[rearmost + 3]) != 0) return 0;
  int front = mask_highest_line[v.own[col]] - 3;
  // The row is the side's own view, not a board row for both colours: relative rank 4 on column 8
  // gives 7 * 16 + 8 = 120. Rows start at 4, so 0 is free to mean none.
  return static_cast<uint8_t>((front + 3) * 16 + col);
}

int8_t colour_weight_of(int sum) {
  // The offset makes few pawns on a colour negative: a sum of 0 gives -30, 144 gives -10 and 216
  // gives 0.
  int v = sum * 20 / 144 - 30;
  if (v > 127) v = 127;
  if (v < -128) v = -128;
  return static_cast<int8_t>(v);
}

int16_t saturate16(int v) {
  if (v > INT16_MAX) return INT16_MAX;
  if (v < -INT16_MAX) return -INT16_MAX;
  return static_cast<int16_t>(v);
}

// Boards without pawns have key 0, which would hit a zeroed slot 0; its lock is made
// different so that the pawnless entry is computed (its colour weights are not 0).
void guard_empty_slot() { pawn_table[0].lock = 1; }

}  // namespace

PawnEntry pawn_compute(const Board &board) {
  PawnEntry e;
  // score_pawn sets bits with |=, so passed_files and second_rank must start at zero.
  std::memset(&e, 0, sizeof e);
  e.lock = static_cast<uint32_t>(board.key_pawns >> 32);
  SideScore score[2] = {{0, 0}, {0, 0}};
  for (int colour = 0; colour < 2; ++colour) {
    PawnView v = view_of(board, colour);
    int sums[2] = {0, 0};
    int files = 0;
    for (int i = 0; i < board.pawn_count[colour]; ++i) {
      int cell = board.pawn_cell[colour][i];
      files |= line_bit[cell_col(cell)];
      score_pawn(e, score[colour], sums, board, v, cell, colour);
    }
    e.colour_weight[2 * colour] = colour_weight_of(sums[0]);
    e.colour_weight[2 * colour + 1] = colour_weight_of(sums[1]);
    e.single_file[colour] = single_file_of(v, files);
  }
  // A weight of 256 leaves the difference unchanged. The lock covers only the key, so cached
  // entries keep the parameters they were computed with until the table is cleared.
  int weight = pawn_params.structure_weight;
  e.opening = saturate16((score[0].opening - score[1].opening) * weight / 256);
  e.endgame = saturate16((score[0].endgame - score[1].endgame) * weight / 256);
  return e;
}

void pawn_table_alloc() {
  eval_cache_forget();
  pawn_table_free();
  std::size_t bytes = sizeof(PawnEntry) * PAWN_TABLE_SIZE;
  pawn_table = static_cast<PawnEntry *>(my_malloc(bytes));
  std::memset(pawn_table, 0, bytes);
  guard_empty_slot();
}

void pawn_table_clear() {
  if (pawn_table == nullptr) return;
  std::memset(pawn_table, 0, sizeof(PawnEntry) * PAWN_TABLE_SIZE);
  // Zeroing wipes the changed lock of slot 0, so it has to be set again each time.
  guard_empty_slot();
}

void pawn_table_free() {
  my_free(pawn_table);
  // The null pointer makes a later probe allocate afresh, and clear and prefetch do nothing until
  // then.
  pawn_table = nullptr;
}

void pawn_prefetch(const Board &board) {
  if (pawn_table != nullptr) __builtin_prefetch(&pawn_table[board.key_pawns & (PAWN_TABLE_SIZE - 1)]);
}

PawnEntry pawn_probe(const Board &board) {
  if (pawn_table == nullptr) pawn_table_alloc();
  PawnEntry &slot = pawn_table[board.key_pawns & (PAWN_TABLE_SIZE - 1)];
  uint32_t lock = static_cast<uint32_t>(board.key_pawns >> 32);
  // The newest configuration simply replaces the old one in its slot, which is why callers get a
  // copy and not a reference.
  if (slot.lock != lock) slot = pawn_compute(board);
  return slot;
}
