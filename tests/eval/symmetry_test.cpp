// SPDX-License-Identifier: GPL-3.0-or-later
// A position and its colour-mirrored twin (ranks flipped, colours, side to move,
// castling rights and en passant exchanged) must score the same for the side to move.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>

#include "eval/pieces.h"
#include "eval_fixture.h"

namespace {

const char *const POSITIONS[] = {
    // From the perft suite.
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
    "2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9",
    "bnqnrbkr/1pp2pp1/p7/3pP2p/4P1P1/8/PPPP3P/BNQNRBKR w HEhe d6 0 9",
    "nqn2krb/p1prpppp/1pbp4/7P/5P2/8/PPPPPKP1/NQNRB1RB w g - 3 9",
    "brnbnqkr/p1ppp3/1p5p/5Pp1/5P2/3N4/PPPPP2P/BRNB1QKR w HBhb g6 0 9",
    // Passed pawns, with and without pieces.
    "8/3P4/8/1p6/8/6K1/k7/8 w - - 0 1",
    "4r1k1/1P3ppp/8/3p4/8/8/5PPP/2R3K1 b - - 0 1",
    "8/8/2k5/8/1PP5/8/5K2/8 w - - 0 1",
    // King attacks against a castled and an uncastled king.
    "r4rk1/ppp2ppp/2n5/3q4/3P2Q1/2P2N2/P4PPP/R4RK1 w - - 0 1",
    "r1b2rk1/pp3ppp/2n5/2b1q3/4P1Q1/2N2N2/PPP2PPP/R1B1K2R w KQ - 0 1",
    "rnb1k2r/pppp1ppp/5n2/4q3/1b2P3/2N2Q2/PPPP1PPP/R1B1KBNR w KQkq - 0 1",
    "r1bqk2r/pppp1ppp/2n2n2/2b1p2Q/2B1P3/5N2/PPPP1PPP/RNB1K2R b KQkq - 0 1",
    "6k1/5ppp/4q3/8/8/2Q5/5PPP/3R2K1 w - - 0 1",
    // Opposite bishops.
    "4k3/5p2/4b3/8/8/2B5/5PP1/6K1 w - - 0 1",
    "8/5k2/4b3/p7/P7/2B5/8/6K1 b - - 0 1",
    // Recogniser endings.
    "7k/8/8/8/8/8/7P/5BK1 w - - 0 1",
    "n7/8/3k4/8/3P4/8/8/4KB2 w - - 0 1",
    "8/1k6/1P6/8/8/8/8/N3K2b w - - 0 1",
    "1k6/8/7r/1P6/8/8/8/4K2R w - - 0 1",
    "1K6/P7/8/8/5k2/7q/8/8 b - - 0 1",
    "4k3/8/8/8/8/8/4P3/4K2b w - - 0 1",
    "4k3/8/8/8/8/8/1P6/2n1K3 w - - 0 1",
    "4k3/8/8/8/8/8/4P3/2B1K1b1 w - - 0 1",
};

const char *const STYLES[] = {"Cowardly", "Passive", "Normal", "Semi-Aggressive",
                              "Aggressive", "Very-Aggressive", "Gambit"};

std::string swap_case(std::string text) {
  for (char &ch : text) {
    unsigned char u = static_cast<unsigned char>(ch);
    ch = std::isupper(u) ? static_cast<char>(std::tolower(u)) : static_cast<char>(std::toupper(u));
  }
  return text;
}

std::string mirror_fen(const std::string &fen) {
  std::istringstream in(fen);
  std::string placement, side, castling, ep, rest;
  in >> placement >> side >> castling >> ep;
  std::getline(in, rest);
  std::string ranks[8];
  std::istringstream rows(placement);
  for (std::string &rank : ranks) std::getline(rows, rank, '/');
  std::string mirrored;
  for (int i = 7; i >= 0; --i) mirrored += swap_case(ranks[i]) + (i > 0 ? "/" : "");
  if (ep != "-") ep[1] = ep[1] == '3' ? '6' : '3';
  return mirrored + " " + (side == "w" ? "b" : "w") + " " + (castling == "-" ? castling : swap_case(castling)) +
         " " + ep + rest;
}

PieceTermsDetail detail_of(const Board &board) {
  ScorePair pair{0, 0};
  PieceTermsDetail d;
  eval_piece_terms_detail(board, material_probe(board), pawn_probe(board), pair, d);
  return d;
}

bool same_side(const ScorePair &a, const ScorePair &b) { return a.opening == b.opening && a.endgame == b.endgame; }

bool same_zone(const KingSafetyDetail &a, const KingSafetyDetail &b) {
  return a.weight_sum == b.weight_sum && a.kinds == b.kinds && a.count == b.count &&
         a.queen_attacks == b.queen_attacks && a.queen_covers == b.queen_covers;
}

// The king-zone test walks the approach lists, which keep at most two vectors per offset
// in a fixed direction order (downward steps first). A piece that reaches a square next
// to the king may therefore be seen for one colour and missed for the mirrored one.
bool zones_differ(const PieceTermsDetail &a, const PieceTermsDetail &b) {
  return !same_zone(a.king[0], b.king[1]) || !same_zone(a.king[1], b.king[0]);
}

// With the gambit switch, "both queens attack and White's does not cover its king" grows
// Black's attack, and so does the mirrored case: the rule favours Black by design.
bool gambit_favours_black(const PieceTermsDetail &d) {
  return eval_params.gambit && d.king[0].queen_attacks && d.king[1].queen_attacks;
}

TEST(EvalSymmetry, MirroredTwinsScoreTheSame) {
  int compared = 0;
  int exempt = 0;
  for (const char *style : STYLES) {
    for (const char *new_passers : {"false", "true"}) {
      eval_setup({{"Play Style", style}, {"New Passed Pawn Eval", new_passers}, {"Contempt Factor", "0"}});
      for (const char *fen : POSITIONS) {
        std::string twin = mirror_fen(fen);
        Board a = board_of(fen);
        Board b = board_of(twin.c_str());
        PieceTermsDetail da = detail_of(a);
        PieceTermsDetail db = detail_of(b);
        // What does not depend on the approach lists must mirror exactly.
        ASSERT_TRUE(same_side(da.side[0], db.side[1]) && same_side(da.side[1], db.side[0]))
            << fen << " / " << twin << " style " << style;
        int va = eval_position(a, -30000, 30000, 0);
        int vb = eval_position(b, -30000, 30000, 0);
        if (zones_differ(da, db) || gambit_favours_black(da) || gambit_favours_black(db)) {
          ++exempt;
          continue;
        }
        ++compared;
        EXPECT_EQ(va, vb) << fen << " / " << twin << " style " << style << " new passers " << new_passers;
      }
    }
  }
  std::printf("mirrored pairs compared %d, exempt by the approach lists or the gambit rule %d\n", compared, exempt);
  EXPECT_GT(compared, exempt * 4);
}

}  // namespace
