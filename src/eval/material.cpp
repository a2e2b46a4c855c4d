// SPDX-License-Identifier: GPL-3.0-or-later
#include "eval/material.h"

#include <cstdint>
#include <cstring>

#include "board/geometry.h"
#include "core/util.h"
#include "egdb/bitbase.h"
#include "eval/eval_cache.h"
#include "eval/eval_params.h"

namespace {

// Reduces a board to its piece counts and derives from them a signature, flags, scale factors, a
// phase and a weighted balance, kept in a hash table by material key. material_probe is the way
// in: it allocates the table on first use and calls material_compute when the slot's lock differs.
// Entries have material_params and the bitbase state baked in, so a change of either leaves stored
// entries out of date until the table is cleared or reallocated.
MaterialEntry *material_table = nullptr;

// Piece counts of one side.
struct SideCount {
  // The king is in none of these counts, so a bare king has men == 0.
  int pawns, knights, bishops, rooks, queens;
  int minors, majors, pieces, men, tot, maj;
};

SideCount count_side(const Board &board, int colour) {
  SideCount s;
  s.pawns = board.kind_count[0 + colour];
  s.knights = board.kind_count[2 + colour];
  s.bishops = board.kind_count[4 + colour];
  s.rooks = board.kind_count[6 + colour];
  s.queens = board.kind_count[8 + colour];
  s.minors = s.knights + s.bishops;
  s.majors = s.rooks + s.queens;
  s.pieces = s.minors + s.majors;
  s.men = s.pieces + s.pawns;
  // tot weighs a minor 1, a rook 2 and a queen 4, while maj weighs a rook 1 and a queen 2. Rook
  // and bishop give tot 3 and maj 1.
  s.tot = s.minors + 2 * s.rooks + 4 * s.queens;
  s.maj = s.rooks + 2 * s.queens;
  return s;
}

// A side's men as a short code: counts of P, N, B, R, Q packed one digit each.
constexpr int pack(int p, int n, int b, int r, int q) { return p + 10 * n + 100 * b + 1000 * r + 10000 * q; }

int packed(const SideCount &s) {
  // A count of ten would carry into the next digit: ten knights would read as one bishop. The -1
  // matches no row, since packed codes are never negative.
  if (s.pawns > 9 || s.knights > 9 || s.bishops > 9 || s.rooks > 9 || s.queens > 9) return -1;
  return pack(s.pawns, s.knights, s.bishops, s.rooks, s.queens);
}

struct SignatureRow {
  int white;
  int black;
  MaterialSignature code;
};

constexpr int K_ = 0;
constexpr int KP = pack(1, 0, 0, 0, 0);
constexpr int KN = pack(0, 1, 0, 0, 0);
constexpr int KB = pack(0, 0, 1, 0, 0);
constexpr int KR = pack(0, 0, 0, 1, 0);
constexpr int KQ = pack(0, 0, 0, 0, 1);
constexpr int KNP = pack(1, 1, 0, 0, 0);
constexpr int KBP = pack(1, 0, 1, 0, 0);
constexpr int KRP = pack(1, 0, 0, 1, 0);

// White's men come first in a row, so every unequal pairing is listed in both orders.
constexpr SignatureRow SIGNATURES[] = {
    {K_, K_, SIG_KK},     {KB, K_, SIG_KBK},    {K_, KB, SIG_KKB},    {KN, K_, SIG_KNK},
    {K_, KN, SIG_KKN},    {KP, K_, SIG_KPK},    {K_, KP, SIG_KKP},    {KQ, KQ, SIG_KQKQ},
    {KQ, KP, SIG_KQKP},   {KP, KQ, SIG_KPKQ},   {KR, KR, SIG_KRKR},   {KR, KP, SIG_KRKP},
    {KP, KR, SIG_KPKR},   {KB, KB, SIG_KBKB},   {KB, KP, SIG_KBKP},   {KP, KB, SIG_KPKB},
    {KBP, K_, SIG_KBPK},  {K_, KBP, SIG_KKBP},  {KN, KN, SIG_KNKN},   {KN, KP, SIG_KNKP},
    {KP, KN, SIG_KPKN},   {KNP, K_, SIG_KNPK},  {K_, KNP, SIG_KKNP},  {KRP, KR, SIG_KRPKR},
    {KR, KRP, SIG_KRKRP}, {KBP, KB, SIG_KBPKB}, {KB, KBP, SIG_KBKBP},
};

int signature_of(const SideCount &w, const SideCount &b) {
  int wp = packed(w);
  int bp = packed(b);
  for (const SignatureRow &row : SIGNATURES) {
    if (row.white == wp && row.black == bp) return row.code;
  }
  return SIG_NONE;
}

bool tries_recognisers(const SideCount &w, const SideCount &b, int signature) {
  // Once a pawn, rook or queen is on the board, only a lone pawn or bishop and pawn against a bare
  // king qualifies.
  if (w.pawns + b.pawns + w.majors + b.majors > 0) {
    return signature == SIG_KPK || signature == SIG_KKP || signature == SIG_KBPK ||
           signature == SIG_KKBP;
  }
  return w.minors + b.minors <= 1 || signature == SIG_KBKB;
}

bool lone_bishops(const SideCount &w, const SideCount &b) {
  int pawn_gap = w.pawns - b.pawns;
  return w.knights + b.knights + w.majors + b.majors == 0 && w.bishops == 1 && b.bishops == 1 &&
         pawn_gap <= 2 && pawn_gap >= -2;
}

// Sixteenths of its advantage that side s keeps against side o.
int scale_of(const SideCount &s, const SideCount &o) {
  if (s.pawns == 0) {
    // A bare king cannot win either, so kings alone are a draw like a lone minor.
    if (s.tot <= 1) return 0;
    // Two knights keep one sixteenth only against a side that has pawns and no pieces.
    if (s.tot == 2 && s.knights == 2) return (o.tot == 0 && o.pawns >= 1) ? 1 : 0;
    if (s.tot == 2 && s.bishops == 2 && o.tot == 1 && o.knights == 1) return 8;
    // Rook against bishop has a lead of 2 - 1 = 1 and maj 1, so it keeps 2; rook against a bare
    // king leads by 2 and keeps 16.
    return (s.tot - o.tot <= 1 && s.maj <= 2) ? 2 : 16;
  }
  if (s.pawns == 1) {
    // The defender gives up its piece for the lone pawn.
    int o_tot;
    // o_tot is what the defender has left after that sacrifice, a minor before a rook. With no
    // minor or rook to give, the factor stays full.
    if (o.minors > 0) {
      o_tot = o.tot - 1;
    } else if (o.rooks > 0) {
      o_tot = o.tot - 2;
    } else {
      return 16;
    }
    // A single minor or two knights drop to 4 once the pawn is gone. Rook, bishop and pawn against
    // rook and bishop compare 3 with 3 - 1 = 2, a lead of 1, and get 8.
    if (s.tot == 1 || (s.tot == 2 && s.knights == 2)) return 4;
    if (s.tot - o_tot <= 1 && s.maj <= 2) return 8;
  }
  return 16;
}

int side_flags_of(const SideCount &s, const SideCount &o) {
  int flags = 0;
  // The bishop count may be zero here, so a side with pawns alone qualifies too.
  bool bishops_pawns = s.bishops + s.pawns == s.men && s.pawns >= 1;
  // True when the opponent has at least one piece besides pawns.
  bool opponent_has_more = o.pawns < o.men;
  if (bishops_pawns) flags |= SIDE_BISHOPS_PAWNS;
  if (bishops_pawns && s.bishops <= 1 && opponent_has_more) flags |= SIDE_ONE_BISHOP_PAWNS;
  if (s.men == 2 && s.knights == 1 && s.pawns == 1 && opponent_has_more) flags |= SIDE_KNIGHT_PAWN;
  // Queen and rook set the first flag only; queen, rook and knight set both. A second queen counts
  // for the first test but not for the inner one.
  if (o.queens >= 1 && o.pieces >= 2) {
    flags |= SIDE_FACES_QUEEN;
    if (o.rooks + o.bishops + o.knights >= 2) flags |= SIDE_FACES_QUEEN_PLUS;
  }
  return flags;
}

int phase_of(const SideCount &w, const SideCount &b) {
  // The full starting set sums to 24 and gives phase 0, bare kings give 256, and one rook each
  // gives raw 20 and phase 213. Promotions can push raw below zero, hence the floor.
  int raw = 24 - 4 * (w.queens + b.queens) - 2 * (w.rooks + b.rooks) - (w.minors + b.minors);
  if (raw < 0) raw = 0;
  return (raw * 256 + 12) / 24;
}

// Bonus of the bishop side b against a knight side, chosen by b's own heavy pieces.
int bishop_combo(const SideCount &b) {
  const MaterialParams &m = material_params;
  int pawns = b.pawns > 8 ? 8 : b.pawns;
  // A knight beside the bishop selects this table even when the side also has rooks or queens.
  if (b.knights > 0 || b.majors == 0) return m.bishop_knight[pawns];
  if (b.rooks > 0 && b.queens == 0) return m.rook_bishop[pawns];
  if (b.queens > 0 && b.rooks == 0) return m.queen_bishop[pawns];
  return m.queen_rook_bishop[pawns];
}

int pawn_index(int pawns) { return pawns > 8 ? 8 : pawns; }

// White positive. The fields have no initial values, so both must be set before add is called.
struct Balance {
  int opening;
  int endgame;
  void add(int both) {
    opening += both;
    endgame += both;
  }
};

void add_combinations(Balance &v, const SideCount &w, const SideCount &b) {
  const MaterialParams &m = material_params;
  // The two penalties cancel when both sides have two rooks.
  if (w.rooks >= 2) v.add(-m.two_rook_penalty);
  if (b.rooks >= 2) v.add(m.two_rook_penalty);
  // A combination counts only for exactly one bishop against a side with no bishop and at least
  // one knight.
  if (w.bishops < 2 && b.bishops < 2) {
    if (w.bishops == 0 && b.bishops == 1 && w.knights > 0) v.add(-bishop_combo(b));
    if (w.bishops == 1 && b.bishops == 0 && b.knights > 0) v.add(bishop_combo(w));
  }
}

void add_rook_without_rook(Balance &v, const SideCount &w, const SideCount &b) {
  const MaterialParams &m = material_params;
  // The opponent may have only knights, queens and pawns here, and no more queens than the rook
  // side. The bonus touches the endgame value alone.
  if (w.rooks > 0 && b.rooks == 0 && b.bishops == 0 && w.queens >= b.queens && w.pawns >= 1) {
    v.endgame += m.rook_knight[pawn_index(w.pawns)];
  }
  if (b.rooks > 0 && w.rooks == 0 && w.bishops == 0 && b.queens >= w.queens && b.pawns >= 1) {
    v.endgame -= m.rook_knight[pawn_index(b.pawns)];
  }
}

// Indexed by the owner's pawn count, with zero at five: at eight pawns each rook loses 32 and each
// knight gains 18.
constexpr int ROOK_ADJUST[9] = {56, 44, 32, 24, 12, 0, -12, -24, -32};
constexpr int KNIGHT_ADJUST[9] = {-30, -24, -18, -12, -6, 0, 6, 12, 18};

Balance balance_of(const SideCount &w, const SideCount &b) {
  const MaterialParams &m = material_params;
  Balance v;
  v.opening = (w.pawns - b.pawns) * m.pawn_opening;
  v.endgame = (w.pawns - b.pawns) * m.pawn_endgame;
  v.add((w.knights - b.knights) * m.knight + (w.bishops - b.bishops) * m.bishop +
        (w.rooks - b.rooks) * m.rook + (w.queens - b.queens) * m.queen);
  if (m.pieces_over_queen) {
    // A queen counts as one piece, so three minors against a queen, all else equal, is 3 > 1 + 1
    // and earns the bonus.
    if (w.pieces > b.pieces + 1) v.add(m.pieces_over_queen_bonus);
    if (b.pieces > w.pieces + 1) v.add(-m.pieces_over_queen_bonus);
  }
  if (w.bishops >= 2) v.add(b.minors == 0 ? m.bishop_pair_no_minors : 50);
  if (b.bishops >= 2) v.add(-(w.minors == 0 ? m.bishop_pair_no_minors : 50));
  if (m.piece_combos) add_combinations(v, w, b);
  add_rook_without_rook(v, w, b);
  if (m.pawn_adjustment) {
    int wp = pawn_index(w.pawns);
    int bp = pawn_index(b.pawns);
    v.add(w.rooks * ROOK_ADJUST[wp] - b.rooks * ROOK_ADJUST[bp] + w.knights * KNIGHT_ADJUST[wp] -
          b.knights * KNIGHT_ADJUST[bp]);
  }
  return v;
}

// The lower bound is -32767, so a stored value can be negated and still fit 16 bits.
int16_t saturate16(int v) {
  if (v > INT16_MAX) return INT16_MAX;
  if (v < -INT16_MAX) return -INT16_MAX;
  return static_cast<int16_t>(v);
}

}  // namespace

MaterialEntry material_compute(const Board &board) {
  SideCount w = count_side(board, COLOUR_WHITE);
  SideCount b = count_side(board, COLOUR_BLACK);
  MaterialEntry e;
  // The flags below are only or-ed in, so they must start at zero.
  std::memset(&e, 0, sizeof e);
  e.lock = static_cast<uint32_t>(board.key_material >> 32);
  int signature = signature_of(w, b);
  e.signature = static_cast<uint8_t>(signature);
  if (tries_recognisers(w, b, signature)) e.flags |= MAT_TRY_RECOGNISERS;
  if (lone_bishops(w, b)) e.flags |= MAT_LONE_BISHOPS;
  int white_scale = scale_of(w, b);
  int black_scale = scale_of(b, w);
  // scale_of would leave each side 2 here. With both at zero, eval_position returns the draw score
  // unless a bitbase answers first.
  if (signature == SIG_KQKQ || signature == SIG_KRKR) white_scale = black_scale = 0;
  e.scale[COLOUR_WHITE] = static_cast<uint8_t>(white_scale);
  e.scale[COLOUR_BLACK] = static_cast<uint8_t>(black_scale);
  e.side_flags[COLOUR_WHITE] = static_cast<uint8_t>(side_flags_of(w, b));
  e.side_flags[COLOUR_BLACK] = static_cast<uint8_t>(side_flags_of(b, w));
  e.phase = static_cast<int16_t>(phase_of(w, b));
  Balance v = balance_of(w, b);
  // At most three men besides the kings. This one board's answer sets the flag for every position
  // sharing the entry.
  if (bitbases_loaded && w.men + b.men <= 3 && egbb_probe(board) != EGBB_NO_ANSWER) {
    e.flags |= MAT_BITBASE;
  }
  // A weight of 256 leaves the balance unchanged and 128 halves it.
  e.opening = saturate16(material_params.weight * v.opening / 256);
  e.endgame = saturate16(material_params.weight * v.endgame / 256);
  return e;
}

void material_table_alloc() {
  // The piece pass reads the material entry, so its cached sums are dropped together with the
  // table.
  eval_cache_forget();
  material_table_free();
  std::size_t bytes = sizeof(MaterialEntry) * MATERIAL_TABLE_SIZE;
  material_table = static_cast<MaterialEntry *>(my_malloc(bytes));
  std::memset(material_table, 0, bytes);
}

void material_table_clear() {
  if (material_table == nullptr) return;
  std::memset(material_table, 0, sizeof(MaterialEntry) * MATERIAL_TABLE_SIZE);
}

void material_table_free() {
  my_free(material_table);
  // The null pointer makes the next probe allocate a new table.
  material_table = nullptr;
}

MaterialEntry material_probe(const Board &board) {
  if (material_table == nullptr) material_table_alloc();
  // The low key bits pick the slot and the upper 32 are the lock; the mask needs a table size that
  // is a power of two.
  MaterialEntry &slot = material_table[board.key_material & (MATERIAL_TABLE_SIZE - 1)];
  uint32_t lock = static_cast<uint32_t>(board.key_material >> 32);
  if (slot.lock != lock) slot = material_compute(board);
  // Returned by value, so a later probe that overwrites the slot leaves the caller's entry intact.
  return slot;
}
