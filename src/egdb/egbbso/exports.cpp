// SPDX-License-Identifier: GPL-3.0-or-later
// The bitbase library, loaded by the engine at run time like any other. At load
// it opens every sound bitbase file (made by quarvel-egbb-gen) in the directory it
// is given, and solves KQK, KRK and KPK by retrograde analysis itself when their
// files are missing (KBK and KNK are always drawn). It then answers probes with a
// score for the side to move (see egdb/tables/score.h).
//
// In the built-in solve the side with the piece is the attacker and plays up the
// board; a position with a Black piece is mirrored top to bottom into that frame.
#include <cstdint>
#include <string>
#include <vector>

#include "egdb/tables/index.h"
#include "egdb/tables/score.h"
#include "egdb/tables/table_set.h"

namespace {

constexpr int NO_ANSWER = 99999;

enum Piece { PIECE_QUEEN, PIECE_ROOK, PIECE_BISHOP, PIECE_KNIGHT, PIECE_PAWN, PIECE_KINDS };

// Probe piece codes: White queen 2 .. pawn 6, Black queen 8 .. pawn 12.
constexpr int WHITE_CODE_FIRST = 2;
constexpr int BLACK_CODE_FIRST = 8;

enum Side { ATTACKER_TO_MOVE, DEFENDER_TO_MOVE };

constexpr uint8_t UNKNOWN = 0;
constexpr uint8_t ILLEGAL = 1;
constexpr uint8_t DRAW = 2;
constexpr uint8_t WON = 3;

constexpr int POSITIONS = 64 * 64 * 64;

// result[piece][side][index]: WON means the attacker wins, whoever is to move.
uint8_t result[PIECE_KINDS][2][POSITIONS];
bool solved = false;

inline int index_of(int attacker_king, int defender_king, int piece) {
  return (attacker_king * 64 + defender_king) * 64 + piece;
}

// Squares the attacker's piece attacks (a pawn: its two capture squares).
uint64_t piece_attacks(int piece, int square, uint64_t blockers) {
  return bb_attacks(BB_QUEEN + piece, BB_WHITE, square, blockers);
}

bool legal(int piece, int side, int attacker_king, int defender_king, int square) {
  if (attacker_king == defender_king || square == attacker_king || square == defender_king) return false;
  if (bb_king_reach(attacker_king) & bb_bit(defender_king)) return false;
  if (piece == PIECE_PAWN && (bb_rank(square) == 0 || bb_rank(square) == 7)) return false;
  // With the attacker to move the defending king must not stand in check.
  uint64_t blockers = bb_bit(attacker_king) | bb_bit(defender_king);
  return side == DEFENDER_TO_MOVE || !(piece_attacks(piece, square, blockers) & bb_bit(defender_king));
}

void mark_legal_positions(int piece, uint8_t initial) {
  for (int side = 0; side < 2; ++side)
    for (int ak = 0; ak < 64; ++ak)
      for (int dk = 0; dk < 64; ++dk)
        for (int sq = 0; sq < 64; ++sq)
          result[piece][side][index_of(ak, dk, sq)] = legal(piece, side, ak, dk, sq) ? initial : ILLEGAL;
}

// The retrograde pass: positions proved won wait in a queue until their
// predecessors have been looked at. A defender position is won once every one
// of its moves leads to a won position, so it keeps a count of moves not yet
// proved won.
uint32_t won_queue[2 * POSITIONS];
int queue_length = 0;
uint8_t open_moves[POSITIONS];

inline uint32_t queue_entry(int side, int index) { return static_cast<uint32_t>(side * POSITIONS + index); }

void mark_won(int piece, int side, int index) {
  result[piece][side][index] = WON;
  won_queue[queue_length++] = queue_entry(side, index);
}

// Squares the defending king can step to; the king leaves its square, so it no
// longer blocks the piece's lines.
uint64_t defender_steps(int piece, int attacker_king, int defender_king, int square) {
  uint64_t guarded = bb_king_reach(attacker_king) | piece_attacks(piece, square, bb_bit(attacker_king));
  return bb_king_reach(defender_king) & ~guarded;
}

// Mates are won, stalemates and positions where the piece can be taken are
// drawn; every other defender position counts its moves.
void seed_defender(int piece, int attacker_king, int defender_king, int square) {
  int index = index_of(attacker_king, defender_king, square);
  uint64_t steps = defender_steps(piece, attacker_king, defender_king, square);
  if (steps & bb_bit(square)) {
    result[piece][DEFENDER_TO_MOVE][index] = DRAW;
  } else if (steps == 0) {
    uint64_t blockers = bb_bit(attacker_king) | bb_bit(defender_king);
    if (piece_attacks(piece, square, blockers) & bb_bit(defender_king))
      mark_won(piece, DEFENDER_TO_MOVE, index);
    else
      result[piece][DEFENDER_TO_MOVE][index] = DRAW;
  } else {
    open_moves[index] = static_cast<uint8_t>(__builtin_popcountll(steps));
  }
}

// A pawn about to promote wins when the new queen or rook wins.
void seed_promotion(int attacker_king, int defender_king, int square) {
  int push = square + 8;
  if (bb_rank(square) != 6 || push == attacker_king || push == defender_king) return;
  int child = index_of(attacker_king, defender_king, push);
  if (result[PIECE_QUEEN][DEFENDER_TO_MOVE][child] == WON || result[PIECE_ROOK][DEFENDER_TO_MOVE][child] == WON)
    mark_won(PIECE_PAWN, ATTACKER_TO_MOVE, index_of(attacker_king, defender_king, square));
}

void win_if_open(int piece, int index) {
  if (result[piece][ATTACKER_TO_MOVE][index] == UNKNOWN) mark_won(piece, ATTACKER_TO_MOVE, index);
}

// Every attacker move into a won defender position wins.
void reach_attacker_parents(int piece, int attacker_king, int defender_king, int square) {
  uint64_t kings = bb_bit(attacker_king) | bb_bit(defender_king);
  for (uint64_t set = bb_king_reach(attacker_king) & ~bb_bit(square) & ~bb_bit(defender_king); set; set &= set - 1)
    win_if_open(piece, index_of(__builtin_ctzll(set), defender_king, square));
  if (piece == PIECE_PAWN) {
    int from = square - 8;
    if (bb_rank(from) < 1 || (kings & bb_bit(from))) return;
    win_if_open(piece, index_of(attacker_king, defender_king, from));
    if (bb_rank(from) == 2 && !(kings & bb_bit(from - 8)))
      win_if_open(piece, index_of(attacker_king, defender_king, from - 8));
  } else {
    // Line moves are their own reverse.
    for (uint64_t set = piece_attacks(piece, square, kings) & ~kings; set; set &= set - 1)
      win_if_open(piece, index_of(attacker_king, defender_king, __builtin_ctzll(set)));
  }
}

// A defender move into a won attacker position closes one of its ways out.
void reach_defender_parents(int piece, int attacker_king, int defender_king, int square) {
  for (uint64_t set = bb_king_reach(defender_king) & ~bb_bit(square) & ~bb_bit(attacker_king); set; set &= set - 1) {
    int index = index_of(attacker_king, __builtin_ctzll(set), square);
    if (result[piece][DEFENDER_TO_MOVE][index] != UNKNOWN) continue;
    if (--open_moves[index] == 0) mark_won(piece, DEFENDER_TO_MOVE, index);
  }
}

void solve(int piece) {
  mark_legal_positions(piece, UNKNOWN);
  queue_length = 0;
  for (int index = 0; index < POSITIONS; ++index) {
    int ak = index >> 12, dk = (index >> 6) & 63, sq = index & 63;
    if (result[piece][DEFENDER_TO_MOVE][index] == UNKNOWN) seed_defender(piece, ak, dk, sq);
    if (piece == PIECE_PAWN && result[piece][ATTACKER_TO_MOVE][index] == UNKNOWN) seed_promotion(ak, dk, sq);
  }
  for (int next = 0; next < queue_length; ++next) {
    int side = static_cast<int>(won_queue[next] / POSITIONS);
    int index = static_cast<int>(won_queue[next] % POSITIONS);
    int ak = index >> 12, dk = (index >> 6) & 63, sq = index & 63;
    if (side == DEFENDER_TO_MOVE)
      reach_attacker_parents(piece, ak, dk, sq);
    else
      reach_defender_parents(piece, ak, dk, sq);
  }
  // Whatever was never proved won is a draw.
  for (int side = 0; side < 2; ++side)
    for (int index = 0; index < POSITIONS; ++index)
      if (result[piece][side][index] == UNKNOWN) result[piece][side][index] = DRAW;
}

void solve_all() {
  bb_board_init();
  // A lone minor piece can never mate.
  mark_legal_positions(PIECE_BISHOP, DRAW);
  mark_legal_positions(PIECE_KNIGHT, DRAW);
  // The pawn's promotions look into the queen and rook results.
  solve(PIECE_QUEEN);
  solve(PIECE_ROOK);
  solve(PIECE_PAWN);
  solved = true;
}

// Reading the checksums of version 1 files takes this much heap while loading.
constexpr std::size_t READ_BUFFER = 1 << 16;

BbTables tables;

bool on_board(int square) { return square >= 0 && square < 64; }

// The built-in answer for a king and one man against a bare king, as a BbValue.
int solved_value(const BbMen &men, int side) {
  int man = men.kind[0] != BB_KING ? 0 : men.kind[1] != BB_KING ? 1 : 2;
  int piece = men.kind[man] - BB_QUEEN;
  bool white_piece = men.colour[man] == BB_WHITE;
  int flip = white_piece ? 0 : 56;
  int attacker_king = bb_king_of(men, men.colour[man]) ^ flip;
  int defender_king = bb_king_of(men, men.colour[man] ^ 1) ^ flip;
  int to_move = side == men.colour[man] ? ATTACKER_TO_MOVE : DEFENDER_TO_MOVE;
  uint8_t value = result[piece][to_move][index_of(attacker_king, defender_king, men.square[man] ^ flip)];
  if (value == ILLEGAL) return BB_ILLEGAL;
  if (value == DRAW) return BB_DRAW;
  return to_move == ATTACKER_TO_MOVE ? BB_WIN : BB_LOSS;
}

bool has_file(const char *name) {
  BbEnding ending;
  return bb_ending_parse(name, ending) == BB_PARSE_OK && bb_tables_find(tables, ending.signature) != nullptr;
}

// Unloading the library closes the files and gives back the cache.
__attribute__((destructor)) void release_tables() {
  bb_tables_release(tables);
  bb_cache_free(tables.cache);
  tables.cache = nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void load_egbb_5men(char *path, int cache_size, int options) {
  (void)options;
  bb_index_init();
  bb_tables_release(tables);
  // The files are read block by block into a cache of the size the engine gives
  // (its EGBB Cache), taken at once; only the files' block indexes come on top.
  bb_cache_free(tables.cache);
  tables.cache = bb_cache_create(cache_size > 0 ? static_cast<std::size_t>(cache_size) : 0);
  std::string directory = path != nullptr ? path : "";
  if (directory.size() > 1 && (directory.back() == '/' || directory.back() == '\\')) directory.pop_back();
  {
    std::vector<uint8_t> buffer(READ_BUFFER);
    bb_tables_open_directory(tables, directory, buffer.data(), buffer.size());
  }
  if (!solved && !(has_file("kqk") && has_file("krk") && has_file("kpk"))) solve_all();
}

extern "C" __attribute__((visibility("default"))) int probe_egbb_5men(int side, int white_king, int black_king,
                                                                   int piece1, int square1, int piece2,
                                                                   int square2, int piece3, int square3) {
  if (!on_board(white_king) || !on_board(black_king)) return NO_ANSWER;
  BbMen men;
  men.count = 2;
  men.kind[0] = men.kind[1] = BB_KING;
  men.colour[0] = BB_WHITE;
  men.colour[1] = BB_BLACK;
  men.square[0] = static_cast<uint8_t>(white_king);
  men.square[1] = static_cast<uint8_t>(black_king);
  const int codes[3] = {piece1, piece2, piece3};
  const int squares[3] = {square1, square2, square3};
  for (int slot = 0; slot < 3; ++slot) {
    int code = codes[slot];
    if (code == 0) continue;
    bool white_piece = code >= WHITE_CODE_FIRST && code < WHITE_CODE_FIRST + PIECE_KINDS;
    bool black_piece = code >= BLACK_CODE_FIRST && code < BLACK_CODE_FIRST + PIECE_KINDS;
    if ((!white_piece && !black_piece) || !on_board(squares[slot])) return NO_ANSWER;
    int n = men.count++;
    men.kind[n] = static_cast<uint8_t>(BB_QUEEN + code - (white_piece ? WHITE_CODE_FIRST : BLACK_CODE_FIRST));
    men.colour[n] = white_piece ? BB_WHITE : BB_BLACK;
    men.square[n] = static_cast<uint8_t>(squares[slot]);
  }
  if (men.count == 2 || !bb_legal(men, side)) return NO_ANSWER;
  int value = bb_tables_value(tables, men, side);
  if (value == BB_NO_TABLE) {
    if (men.count != 3 || !solved) return NO_ANSWER;
    value = solved_value(men, side);
  }
  switch (value) {
    case BB_DRAW: return 0;
    case BB_WIN: return bb_win_score(men, side);
    case BB_LOSS: return -bb_win_score(men, side ^ 1);
    default: return NO_ANSWER;
  }
}
