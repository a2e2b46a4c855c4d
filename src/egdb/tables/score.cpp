// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/tables/score.h"

namespace {

constexpr int EDGE_WEIGHT = 20;          // per step of the losing king from the centre
constexpr int CORNER_WEIGHT = 10;        // bishop and knight: per file or rank nearer a corner the bishop covers
constexpr int CORNER_EDGE_WEIGHT = 5;    // ... and per step from the centre
constexpr int KINGS_CLOSE_WEIGHT = 10;   // per step the winning king is nearer the losing one than 7
constexpr int SEPARATION_WEIGHT = 6;     // per step between a losing piece and its king
constexpr int LOOSE_PIECE_BONUS = 25;    // for each losing piece not next to its king
constexpr int PIECE_HUNT_WEIGHT = 4;     // per step the winning king is nearer a losing piece than 7
constexpr int CORNER_PUSH_WEIGHT = 10;   // against a piece: per step of the losing king nearer a corner than 3
constexpr int KINGS_CLOSER_WEIGHT = 10;  // against a piece: again per step the winning king is nearer than 7
constexpr int ATTACKER_WEIGHT = 8;       // against a piece: per step a winning piece is nearer the losing king than 7
constexpr int PAWN_HUNT_WEIGHT = 10;     // per step the winning king is nearer a losing pawn than 7
constexpr int PAWN_HELD_WEIGHT = 10;     // per rank a losing pawn is short of its seventh
constexpr int PAWN_RANK_WEIGHT = 30;     // per rank the winner's leading pawn has advanced
constexpr int PAWN_DEFENDER_WEIGHT = 10; // per step of the losing king from that pawn
constexpr int PAWN_ESCORT_WEIGHT = 10;   // per step the winning king is nearer that pawn than 7

// 0 in the four centre squares, 3 on the edge.
int centre_distance(int square) {
  int file = bb_file(square) < 4 ? 3 - bb_file(square) : bb_file(square) - 4;
  int rank = bb_rank(square) < 4 ? 3 - bb_rank(square) : bb_rank(square) - 4;
  return file > rank ? file : rank;
}

// Ranks a pawn has advanced from its first rank (1 on its second .. 6 on its seventh).
int advance(int square, int colour) { return colour == BB_WHITE ? bb_rank(square) : 7 - bb_rank(square); }

// King steps along files and ranks only (a1 to h8: 14).
int steps(int a, int b) {
  int files = bb_file(a) - bb_file(b), ranks = bb_rank(a) - bb_rank(b);
  return (files < 0 ? -files : files) + (ranks < 0 ? -ranks : ranks);
}

bool light(int square) { return ((bb_file(square) + bb_rank(square)) & 1) != 0; }

}  // namespace

int bb_win_score(const BbMen &men, int winner) {
  int units[2] = {0, 0};
  int least_loser_man = 0;  // units of the loser's least man (0: a bare king)
  int pieces[2] = {0, 0}, pawns[2] = {0, 0}, kings[2] = {0, 0};
  int heavy = 0, knights = 0, light_bishops = 0, dark_bishops = 0;
  int leading_pawn = -1;
  for (int i = 0; i < men.count; ++i) {
    int colour = men.colour[i], kind = men.kind[i], square = men.square[i];
    units[colour] += BB_KIND_UNITS[kind];
    if (colour != winner && kind != BB_KING && (least_loser_man == 0 || BB_KIND_UNITS[kind] < least_loser_man))
      least_loser_man = BB_KIND_UNITS[kind];
    if (kind == BB_KING) kings[colour] = square;
    else if (kind == BB_PAWN) ++pawns[colour];
    else ++pieces[colour];
    if (colour != winner) continue;
    if (kind == BB_QUEEN || kind == BB_ROOK) ++heavy;
    if (kind == BB_KNIGHT) ++knights;
    if (kind == BB_BISHOP) ++(light(square) ? light_bishops : dark_bishops);
    if (kind == BB_PAWN && (leading_pawn < 0 || advance(square, winner) > advance(leading_pawn, winner)))
      leading_pawn = square;
  }
  int loser = winner ^ 1;
  int bonus = BB_BONUS_PER_UNIT * (units[winner] - units[loser] - 1);
  int own_king = kings[winner], lone_king = kings[loser];
  int progress = 0;
  if (pawns[winner] > 0 && (pieces[winner] == 0 || pieces[loser] > 0)) {
    // Promotion is the way: push the leading pawn, keep the losing king off it.
    progress = PAWN_RANK_WEIGHT * advance(leading_pawn, winner) +
               PAWN_DEFENDER_WEIGHT * bb_distance(lone_king, leading_pawn) +
               PAWN_ESCORT_WEIGHT * (7 - bb_distance(own_king, leading_pawn));
    bool lone_pawn = pawns[winner] == 1 && pieces[winner] == 0 && pieces[loser] == 0 && pawns[loser] == 0;
    if (!lone_pawn && progress > BB_PROGRESS_LIMIT) progress = BB_PROGRESS_LIMIT;
    return BB_WIN_BASE + bonus + progress;
  }
  // Mate is the way: the losing king to the edge (with bishop and knight only,
  // to a corner the bishop covers) and the winning king next to it.
  bool corner_mate = heavy == 0 && knights > 0 && (light_bishops == 0) != (dark_bishops == 0) && pawns[winner] == 0;
  if (corner_mate) {
    // a1 and h8 are dark, a8 and h1 light.
    int first = light_bishops > 0 ? 56 : 0, second = light_bishops > 0 ? 7 : 63;
    int near = steps(lone_king, first) < steps(lone_king, second) ? steps(lone_king, first)
                                                                   : steps(lone_king, second);
    progress += CORNER_WEIGHT * (14 - near) + CORNER_EDGE_WEIGHT * centre_distance(lone_king);
  } else {
    progress += EDGE_WEIGHT * centre_distance(lone_king);
  }
  progress += KINGS_CLOSE_WEIGHT * (7 - bb_distance(own_king, lone_king));
  // Against a defending piece: the king into a corner and the winning pieces
  // around it, the piece cut off from its king and hunted by the winning king
  // (what goes with a shorter way to winning it in the solved endings).
  if (pieces[loser] > 0) {
    constexpr int CORNERS[4] = {0, 7, 56, 63};
    int corner = 7;
    for (int square : CORNERS)
      if (bb_distance(lone_king, square) < corner) corner = bb_distance(lone_king, square);
    progress += CORNER_PUSH_WEIGHT * (3 - corner) + KINGS_CLOSER_WEIGHT * (7 - bb_distance(own_king, lone_king));
  }
  for (int i = 0; i < men.count; ++i) {
    if (men.kind[i] == BB_KING) continue;
    int square = men.square[i];
    if (men.colour[i] == winner) {
      if (pieces[loser] > 0) progress += ATTACKER_WEIGHT * (7 - bb_distance(square, lone_king));
    } else if (men.kind[i] == BB_PAWN) {
      progress += PAWN_HUNT_WEIGHT * (7 - bb_distance(own_king, square)) +
                  PAWN_HELD_WEIGHT * (6 - advance(square, loser));
    } else {
      progress += SEPARATION_WEIGHT * bb_distance(lone_king, square) +
                  PIECE_HUNT_WEIGHT * (7 - bb_distance(own_king, square)) +
                  (bb_distance(lone_king, square) > 1 ? LOOSE_PIECE_BONUS : 0);
    }
  }
  // Against pieces the terms add up to more than one unit: let them, as long as
  // taking the loser's least man still scores higher than any progress.
  int limit = least_loser_man > 1 ? BB_BONUS_PER_UNIT * least_loser_man - BB_PROGRESS_MARGIN : BB_PROGRESS_LIMIT;
  if (progress > limit) progress = limit;
  return BB_WIN_BASE + bonus + progress;
}
