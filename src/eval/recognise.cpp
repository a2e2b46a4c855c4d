// SPDX-License-Identifier: GPL-3.0-or-later
#include "eval/recognise.h"

#include "board/geometry.h"

namespace {

// Squares 0..63 of the normalised position: the pawn side plays up the board as
// White with its pawn on files a..d.
int file_of(int square) { return square & 7; }
int rank_of(int square) { return square >> 3; }
constexpr int sq(int file, int rank) { return rank * 8 + file; }

// Distance in king moves: the larger of the file and rank differences.
int gap(int a, int b) {
  int df = file_of(a) - file_of(b);
  int dr = rank_of(a) - rank_of(b);
  if (df < 0) df = -df;
  if (dr < 0) dr = -dr;
  return df > dr ? df : dr;
}

int sign(int v) { return (v > 0) - (v < 0); }

// The pawn side: king K, piece R (when it has one), pawn P; the other side: king k, piece x.
struct Normal {
  // R and x are -1 when that side has only its king, so a rule may read them only if its signature
  // guarantees the piece.
  int K, R, P;
  int k, x;
  bool attacker_to_move;  // the side without the pawn
};

constexpr int A7 = sq(0, 6), A8 = sq(0, 7), B7 = sq(1, 6), B8 = sq(1, 7), C7 = sq(2, 6), C8 = sq(2, 7);
constexpr int D7 = sq(3, 6), D8 = sq(3, 7), E7 = sq(4, 6), E8 = sq(4, 7), G7 = sq(6, 6), H7 = sq(7, 6);

// The queen lies on a line through c7 and the king is the next square past c7, away from it.
bool king_beyond_c7(int queen, int king) {
  // Example: a queen on e5 gives df = -2 and dr = 2, so the square past c7 is b8, and only a king
  // there returns true.
  int df = file_of(C7) - file_of(queen);
  int dr = rank_of(C7) - rank_of(queen);
  if (queen == C7) return false;
  if (df != 0 && dr != 0 && df != dr && df != -dr) return false;
  return king == sq(file_of(C7) + sign(df), rank_of(C7) + sign(dr));
}

// Draw when the queen's king is too far from the promotion square to help. Each case sets d, the
// greatest distance in king moves at which it still arrives in time; other pawn squares or king
// placements claim nothing.
bool queen_rule(const Normal &n) {
  bool to_move = n.attacker_to_move;
  int d;
  if (n.P == A7) {
    if (n.K == B7 || n.K == B8) {
      d = to_move ? 4 : 3;
    } else if (n.K == A8 || ((n.K == C7 || n.K == C8) && n.x != A8)) {
      // Here the draw is claimed only with the queen to move and standing on the b file.
      if (!to_move || file_of(n.x) != 1) return false;
      d = 4;
    } else {
      return false;
    }
    return gap(n.k, A8) > d;
  }
  if (n.P != C7) return false;
  if (n.K == C8) {
    d = to_move ? 5 : 4;
  } else if (n.K == B7 || n.K == B8) {
    // A pawn-side king in line behind c7 gives the queen's king one more step of reach, and having
    // the move another. With the queen on e5, the king on b8 and the queen to move, d is 4, so a
    // king on e3, five steps from c8, draws.
    d = (king_beyond_c7(n.x, n.K) ? 4 : 3) - (to_move ? 0 : 1);
  } else if (n.K == D7 || n.K == D8) {
    d = (king_beyond_c7(n.x, n.K) ? 5 : 4) - (to_move ? 0 : 1);
  } else if ((n.K == A7 || n.K == A8) && n.x != C8) {
    // The queen's file matters only with the queen to move; the distance holds either way.
    if (to_move && file_of(n.x) != 1) return false;
    d = 3;
  } else if ((n.K == E7 || n.K == E8) && n.x != C8) {
    if (to_move && file_of(n.x) != 3) return false;
    d = 4;
  } else {
    return false;
  }
  return gap(n.k, C8) > d;
}

// A race to the queening square: the pawn side holds when the rook's king is farther from it than
// the margin, which counts the moves the pawn and its own king need.
bool rook_rule(const Normal &n) {
  int queen_square = sq(file_of(n.P), 7);
  int near = gap(n.K, n.P);
  int rank_gap = rank_of(n.K) - rank_of(n.P);
  bool close = near == 1;
  if (near == 2 && rank_gap <= 1 && rank_gap >= -1) {
    // Two squares apart with a rank gap of at most one means two files apart, so the average is
    // the file between them. The king counts as close if it can move at once or if the rook stands
    // on that file.
    close = !n.attacker_to_move || file_of(n.x) == (file_of(n.K) + file_of(n.P)) / 2;
  }
  if (!close) return false;
  // Example: pawn d5, king c6, rook h1, king h4, pawn side to move. The margin is 3 + 2 = 5, less
  // 1 for the rook's placing and 1 for the move, so 3; h4 is 4 from d8, a draw.
  int margin = gap(queen_square, n.P) + gap(queen_square, n.K);
  if (n.K == queen_square) ++margin;
  // A king directly in front of its pawn must step aside first, which costs a move; with a rook
  // pawn no draw is claimed.
  if (n.K == n.P + 8) {
    if (file_of(n.P) == 0) return false;
    ++margin;
  }
  if (file_of(n.x) != file_of(n.P) && rank_of(n.x) != 7) --margin;
  if (!n.attacker_to_move) --margin;
  return gap(queen_square, n.k) > margin;
}

// The bishop stands on or controls a square of the pawn's path; only the king blocks.
bool bishop_stops_pawn(int bishop, int king, int pawn) {
  // Walks the squares ahead of the pawn up to the eighth rank. With the pawn on b4 and the bishop
  // on e8, b5 is three steps down the diagonal (-9 each) through d7 and c6, and counts unless the
  // king stands on one of those.
  for (int s = pawn + 8; s < 64; s += 8) {
    if (s == bishop) return true;
    int df = file_of(s) - file_of(bishop);
    int dr = rank_of(s) - rank_of(bishop);
    if (df != dr && df != -dr) continue;
    int step = sign(dr) * 8 + sign(df);
    int t = bishop + step;
    while (t != s && t != king) t += step;
    if (t == s) return true;
  }
  return false;
}

bool knight_hits(int knight, int s) {
  int df = file_of(s) - file_of(knight);
  int dr = rank_of(s) - rank_of(knight);
  // A knight's jump is one by two, and 2 is a product that no other pair of whole differences
  // gives.
  int product = df * dr;
  return product == 2 || product == -2;
}

bool knight_rule(const Normal &n) {
  int last = file_of(n.P) == 0 ? 6 : 7;  // a rook pawn's corner is not needed
  // Looks only at where the knight stands now, not at its moves or whose turn it is. For an a pawn
  // already on a7 the loop has no square to test, so the answer is false.
  for (int s = n.P + 8; rank_of(s) <= last && s < 64; s += 8) {
    if (s == n.x || knight_hits(n.x, s)) return true;
  }
  return false;
}

bool knight_rook_pawn_rule(const Normal &n) { return n.P == A7 && gap(n.k, A8) <= 1; }

bool rook_ending_rule(const Normal &n) {
  int queen_square = sq(file_of(n.P), 7);
  // The normalised pawn is on files a to d, so this asks for the defending rook on the side with
  // more files.
  if (n.k == queen_square) return file_of(n.x) > file_of(n.P);
  if (file_of(n.k) == file_of(n.P) && rank_of(n.k) > rank_of(n.P)) return true;
  // The pawn side's rook is stuck in front of its pawn on the seventh, with the defending rook on
  // the pawn's file. The pawn side's king must be at least two steps from the pawn if that rook is
  // on ranks 1 to 3, and at least three if it is higher up.
  if (n.R == queen_square && rank_of(n.P) == 6 && (n.k == G7 || n.k == H7) && file_of(n.x) == file_of(n.P)) {
    int d = gap(n.K, n.P);
    return (d > 1 && rank_of(n.x) <= 2) || (d > 2 && rank_of(n.x) >= 3);
  }
  return false;
}

bool opposite_bishop_rule(const Normal &n) {
  // R is the pawn side's bishop here. Equal parity of file plus rank means bishops on the same
  // colour, which this rule leaves alone.
  if (((file_of(n.R) + rank_of(n.R)) & 1) == ((file_of(n.x) + rank_of(n.x)) & 1)) return false;
  return bishop_stops_pawn(n.x, n.k, n.P);
}

// The men of a small ending, normalised for the pawn side.
Normal normalise(const Board &board, int pawn_side) {
  int other = opponent(pawn_side);
  int pawn = square_of_cell(board.pawn_cell[pawn_side][0]);
  // XOR with 7 mirrors the files and with 56 the ranks. A black pawn on g3 (22) gets flip 63 and
  // lands on b6 (41), still two steps from promotion. The pawn side must have a pawn, since its
  // first one sets the flip.
  int flip = (file_of(pawn) >= 4 ? 7 : 0) ^ (pawn_side == COLOUR_BLACK ? 56 : 0);
  auto at = [&](int cell) { return square_of_cell(cell) ^ flip; };
  Normal n;
  n.K = at(board.officer[pawn_side][0]);
  n.R = board.officer_count[pawn_side] > 1 ? at(board.officer[pawn_side][1]) : -1;
  n.P = pawn ^ flip;
  n.k = at(board.officer[other][0]);
  n.x = board.officer_count[other] > 1 ? at(board.officer[other][1]) : -1;
  n.attacker_to_move = board.side == other;
  return n;
}

using Rule = bool (*)(const Normal &);

struct SignatureRule {
  int signature;
  int pawn_side;
  Rule rule;
};

// The lookup stops at the first row whose signature matches, so each signature needs a single row.
// The rows come in pairs because normalising lets one rule serve both colours.
constexpr SignatureRule SIGNATURE_RULES[] = {
    {SIG_KPKQ, COLOUR_WHITE, queen_rule},        {SIG_KQKP, COLOUR_BLACK, queen_rule},
    {SIG_KPKR, COLOUR_WHITE, rook_rule},         {SIG_KRKP, COLOUR_BLACK, rook_rule},
    {SIG_KPKB, COLOUR_WHITE, [](const Normal &n) { return bishop_stops_pawn(n.x, n.k, n.P); }},
    {SIG_KBKP, COLOUR_BLACK, [](const Normal &n) { return bishop_stops_pawn(n.x, n.k, n.P); }},
    {SIG_KPKN, COLOUR_WHITE, knight_rule},       {SIG_KNKP, COLOUR_BLACK, knight_rule},
    {SIG_KNPK, COLOUR_WHITE, knight_rook_pawn_rule}, {SIG_KKNP, COLOUR_BLACK, knight_rook_pawn_rule},
    {SIG_KRPKR, COLOUR_WHITE, rook_ending_rule}, {SIG_KRKRP, COLOUR_BLACK, rook_ending_rule},
    {SIG_KBPKB, COLOUR_WHITE, opposite_bishop_rule}, {SIG_KBKBP, COLOUR_BLACK, opposite_bishop_rule},
};

constexpr bool rules_start_at_kqkp() {
  for (const SignatureRule &row : SIGNATURE_RULES) {
    if (row.signature < SIG_KQKP) return false;
  }
  return true;
}
// Guards the early return in eval_recognise_draws: a new row with a lower signature would never be
// reached there, so it fails to compile instead.
static_assert(rules_start_at_kqkp());

int relative_rank(int cell, int colour) { return (cell_row(cell) ^ rank_flip[colour]) - 3; }

// Relative rank and file column of a single-file entry (encoded as a relative cell).
int encoded_rank(int code) { return (code >> 4) - 3; }
// For example 0x84 is column 4, the a file, on relative rank 8 - 3 = 5.
int encoded_col(int code) { return code & 15; }

void side_rules(const Board &board, const MaterialEntry &material, const PawnEntry &pawns, int side, int scale[2]) {
  int flags = material.side_flags[side];
  int enemy_king = board.officer[opponent(side)][0];
  int single = pawns.single_file[side];
  int col = encoded_col(single);
  // Zero in single_file means there is no such file to judge; columns 4 and 11 are the a and h
  // files. A rook pawn whose promotion square no bishop covers is scaled to 0 once the enemy king
  // is on or next to that square.
  if ((flags & SIDE_BISHOPS_PAWNS) && single != 0 && (col == 4 || col == 11)) {
    int promotion = ((11 ^ rank_flip[side]) << 4) + col;
    if (king_distance[enemy_king - promotion] <= 1 && !eval_bishop_covers(board, side, promotion)) scale[side] = 0;
  }
  // The enemy king sits ahead on the pawns' own file, on a colour the bishop cannot attack, so it
  // cannot be driven off by the bishop.
  if ((flags & SIDE_ONE_BISHOP_PAWNS) && single != 0 && cell_col(enemy_king) == col &&
      relative_rank(enemy_king, side) > encoded_rank(single) && !eval_bishop_covers(board, side, enemy_king)) {
    scale[side] = 1;
  }
  if ((flags & SIDE_KNIGHT_PAWN) && board.pawn_count[side] == 1) {
    int pawn = board.pawn_cell[side][0];
    int rank = relative_rank(pawn, side);
    // The blockade counts only while the pawn is no further than the sixth rank.
    if (cell_col(enemy_king) == cell_col(pawn) && relative_rank(enemy_king, side) > rank && rank <= 6) {
      scale[side] = 1;
    }
  }
}

}  // namespace

bool eval_bishop_covers(const Board &board, int colour, int cell) {
  int bishop = KIND_BISHOP | colour_bit(colour);
  int shade = (cell_row(cell) + cell_col(cell)) & 1;
  // Slot 0 of the officer list is the king, so the search starts at 1. Only the colour of the
  // squares is compared, not whether the bishop can reach the cell.
  for (int i = 1; i < board.officer_count[colour]; ++i) {
    int from = board.officer[colour][i];
    if (board.cell[from] == bishop && ((cell_row(from) + cell_col(from)) & 1) == shade) return true;
  }
  return false;
}

void eval_recognise_draws(const Board &board, const MaterialEntry &material, const PawnEntry &pawns, int scale[2]) {
  // Most boards carry none of the side flags that a side rule reads: skip both calls.
  constexpr int SIDE_RULE_FLAGS = SIDE_BISHOPS_PAWNS | SIDE_ONE_BISHOP_PAWNS | SIDE_KNIGHT_PAWN;
  if ((material.side_flags[COLOUR_WHITE] | material.side_flags[COLOUR_BLACK]) & SIDE_RULE_FLAGS) {
    side_rules(board, material, pawns, COLOUR_WHITE, scale);
    side_rules(board, material, pawns, COLOUR_BLACK, scale);
  }
  // No rule has a signature below KQKP, so the boards without a signature stop here.
  if (material.signature < SIG_KQKP) return;
  for (const SignatureRule &row : SIGNATURE_RULES) {
    if (row.signature != material.signature) continue;
    // The pawn count is tested first because normalise reads the first pawn's cell.
    if (board.pawn_count[row.pawn_side] >= 1 && row.rule(normalise(board, row.pawn_side))) {
      scale[COLOUR_WHITE] = 1;
      scale[COLOUR_BLACK] = 1;
    }
    return;
  }
}
