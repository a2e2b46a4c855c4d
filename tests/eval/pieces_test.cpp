// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "board/psq.h"
#include "eval/pieces.h"
#include "eval_fixture.h"

namespace {

constexpr int WHITE_KNIGHT = 2, BLACK_KNIGHT = 3, WHITE_KING = 10, BLACK_KING = 11;

TEST(PieceSquares, ProfilesWeightsAndBlackMirror) {
  eval_setup();
  EXPECT_EQ(psq_opening[WHITE_KNIGHT][56], -135);  // a8
  EXPECT_EQ(psq_endgame[WHITE_KNIGHT][56], -40);
  EXPECT_EQ(psq_opening[BLACK_KNIGHT][0], 135);  // a1 seen from Black
  EXPECT_EQ(psq_endgame[BLACK_KNIGHT][0], 40);
  EXPECT_EQ(psq_endgame[WHITE_KING][4], (1 - 3) * 12);  // e1
  eval_setup({{"King Center Endgame", "0"}, {"King Safety", "50"}});
  EXPECT_EQ(psq_endgame[WHITE_KING][4], 0);
  EXPECT_EQ(psq_opening[WHITE_KING][6], (4 * 10 + 1 * 10) / 2);  // g1 at half weight
  EXPECT_EQ(psq_opening[BLACK_KING][62], -(4 * 10 + 1 * 10) / 2);
  // The sums of a board read after the build use the new table.
  Board board = board_of("4k3/8/8/8/8/8/8/6K1 w - - 0 1");
  EXPECT_EQ(board.pst_opening, 25 - 5);  // g1 against e8
}

struct PieceCase {
  const char *fen;
  int white_opening;  // White's accumulator before the activity weight
  int white_endgame;
};

// Terms of single pieces with kings that stay out of the way.
TEST(PieceTerms, SinglePieceTerms) {
  eval_setup();
  const PieceCase cases[] = {
      // Bishop on a7 hemmed in by b6: -100 both, mobility 2 squares: 5 * (2 - 6).
      {"4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", -100 - 20, -100 - 20},
      // Without b6 the bishop sees b8 and the long diagonal down to g1: 7 squares.
      {"4k3/B7/8/8/8/8/8/4K3 w - - 0 1", 5, 5},
      // A queen with 27 targets scores 0, not +14/+28.
      {"1K6/8/8/8/3Q4/8/7k/8 w - - 0 1", 0, 0},
      // Knight on d5: 8 targets (+16), outpost d5 not exposed and protected by e4: +20.
      {"4k3/8/8/3N4/4P3/8/8/4K3 w - - 0 1", 16 + 20, 16},
      // Exposed to c7 and protected: the base value 10 only.
      {"4k3/2p5/8/3N4/4P3/8/8/4K3 w - - 0 1", 16 + 10, 16},
      // Rook on the seventh with a Black pawn at home: +20/+40; open file +10; the line
      // toward a7 ends on a Black man (+7); 13 empty squares.
      {"4k3/p6R/8/8/8/8/8/4K3 w - - 0 1", 20 + 10 + 7 + 2 * (13 - 7), 40 + 10 + 7 + 4 * (13 - 7)},
  };
  for (const PieceCase &c : cases) {
    Board board = board_of(c.fen);
    ScorePair pair{0, 0};
    PieceTermsDetail d;
    eval_piece_terms_detail(board, material_probe(board), pawn_probe(board), pair, d);
    EXPECT_EQ(d.side[0].opening, c.white_opening) << c.fen;
    EXPECT_EQ(d.side[0].endgame, c.white_endgame) << c.fen;
  }
}

PieceTermsDetail detail_of(const char *fen) {
  Board board = board_of(fen);
  ScorePair pair{0, 0};
  PieceTermsDetail d;
  eval_piece_terms_detail(board, material_probe(board), pawn_probe(board), pair, d);
  return d;
}

TEST(KingSafety, ShelterOfAKing) {
  eval_setup();
  // g1 behind f2, g2, h2 without castling rights: 0 becomes 11; -5 at 512 = -10.
  PieceTermsDetail d = detail_of("3qk3/3r4/8/8/8/8/5PPP/6K1 w - - 0 1");
  ASSERT_TRUE(d.king[0].computed);
  EXPECT_EQ(d.king[0].shelter_now, 11);
  EXPECT_EQ(d.king[0].shelter_best, 11);
  EXPECT_EQ(d.king[0].shelter_penalty, -10);
  // No own pawn on the king's file or beside it: 2 * 36 + 36 + 36.
  d = detail_of("3qk3/3r4/8/8/8/8/PP6/6K1 w - - 0 1");
  EXPECT_EQ(d.king[0].shelter_now, 144);
  // The king still may castle short behind intact pawns: the best shelter is 11.
  d = detail_of("3qk3/3r4/8/8/8/8/5PPP/4K2R w K - 0 1");
  EXPECT_EQ(d.king[0].shelter_now, 2 * 36 + 36 + 0);
  EXPECT_EQ(d.king[0].shelter_best, 11);
  // A queen alone is no attack: nothing is computed for the White king.
  d = detail_of("3qk3/8/8/8/8/8/5PPP/6K1 w - - 0 1");
  EXPECT_FALSE(d.king[0].computed);
}

TEST(KingSafety, AttackersAndTheirScale) {
  eval_setup();
  // Two knights next to the king add weight but never count as attackers: no attack.
  PieceTermsDetail d = detail_of("6k1/8/8/5N1N/8/8/8/2Q1K3 w - - 0 1");
  ASSERT_TRUE(d.king[1].computed);
  EXPECT_EQ(d.king[1].weight_sum, 2);
  EXPECT_EQ(d.king[1].kinds, 1);
  EXPECT_EQ(d.king[1].count, 0);
  EXPECT_EQ(d.king[1].attack, 0);
  // Queen and rook against an open king: two attackers, scale 128.
  d = detail_of("6k1/8/8/8/8/8/8/Q3KR2 w - - 0 1");
  EXPECT_EQ(d.king[1].count, 2);
  EXPECT_EQ(d.king[1].kinds, 8 | 4);
  EXPECT_TRUE(d.king[1].queen_attacks);
  const KingSafetyDetail &k = d.king[1];
  EXPECT_EQ(k.attack, (30 * 6 + k.extra + 1 * 30 / 4) * 128 / 256);
}

struct ZoneCase {
  const char *fen;
  int weight_sum;  // of White's pieces that reach a square next to the Black king
  int count;
  bool queen_attacks;
  bool queen_covers;
};

// A slider counts only when every square before the one next to the king is empty;
// the man on that square itself does not matter.
TEST(KingSafety, SlidersNeedAnOpenLineToTheKingZone) {
  eval_setup();
  const ZoneCase cases[] = {
      // Queen a1 reaches g7 along the long diagonal, rook a7 reaches g7 along the rank.
      {"7k/R7/8/8/8/8/8/Q3K3 b - - 0 1", 4 + 2, 2, true, false},
      // A pawn on d7 shuts the rook out; one on g7 stands on the zone square itself.
      {"7k/R2p4/8/8/8/8/8/Q3K3 b - - 0 1", 4, 1, true, false},
      {"7k/R5p1/8/8/8/8/8/Q3K3 b - - 0 1", 4 + 2, 2, true, false},
      // A pawn on c3 blocks the queen, which then only covers its own king.
      {"7k/R7/8/8/8/2p5/8/Q3K3 b - - 0 1", 2, 1, false, true},
  };
  for (const ZoneCase &c : cases) {
    const KingSafetyDetail &k = detail_of(c.fen).king[COLOUR_BLACK];
    ASSERT_TRUE(k.computed) << c.fen;
    EXPECT_EQ(k.weight_sum, c.weight_sum) << c.fen;
    EXPECT_EQ(k.count, c.count) << c.fen;
    EXPECT_EQ(k.queen_attacks, c.queen_attacks) << c.fen;
    EXPECT_EQ(k.queen_covers, c.queen_covers) << c.fen;
  }
}

TEST(KingSafety, PlayStyleAndGambit) {
  // Cowardly: PS 18 and no storm.
  eval_setup({{"Play Style", "Cowardly"}});
  EXPECT_EQ(eval_params.style_attack, 18);
  EXPECT_EQ(eval_params.style_storm, 0);
  EXPECT_FALSE(eval_params.gambit);
  option_store("Play Style", "Gambit");
  eval_load_options(uci_board.side);
  EXPECT_TRUE(eval_params.gambit);
  option_store("Play Style", "Wild");  // any other text keeps the switch
  eval_load_options(uci_board.side);
  EXPECT_TRUE(eval_params.gambit);
  EXPECT_EQ(eval_params.style_attack, 50);
  EXPECT_EQ(eval_params.style_storm, 5);
  option_store("Play Style", "Normal");
  eval_load_options(uci_board.side);
  EXPECT_FALSE(eval_params.gambit);
  // The gambit bonus: White's queen attacks; Black, with a queen alone, is not
  // attacking, so its queen counts as neither attacking nor covering.
  const char *fen = "q5k1/8/8/8/8/8/8/Q3KR2 w - - 0 1";
  int normal = detail_of(fen).king[1].attack;
  eval_setup({{"Play Style", "Gambit"}, {"Gambit Level", "50"}});
  PieceTermsDetail d = detail_of(fen);
  ASSERT_FALSE(d.king[0].queen_attacks);
  ASSERT_FALSE(d.king[0].queen_covers);
  int base = (50 * d.king[1].weight_sum + d.king[1].extra + 1 * 50 / 4) * 128 / 256;
  EXPECT_EQ(d.king[1].attack, base + base * 50 / 100);
  EXPECT_GT(normal, 0);
}

}  // namespace

// The copy chosen on processors without a population-count instruction gives every
// part the copy chosen here gives, on middlegames with all kinds of men.
TEST(PieceTerms, PortableCopyAgrees) {
  eval_setup();
  const char *fens[] = {
      "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 0 9",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "2kr3r/ppq2ppp/2n1bn2/2b1p3/4P3/2NB1N2/PPPQ1PPP/R1B2RK1 b - - 0 11",
      "6k1/5ppp/8/8/2Q5/8/5PPP/3R2K1 w - - 0 1",
  };
  for (const char *fen : fens) {
    Board board = board_of(fen);
    ScorePair fast{0, 0}, portable{0, 0};
    PieceTermsDetail a, b;
    eval_piece_terms_detail(board, material_probe(board), pawn_probe(board), fast, a);
    eval_piece_terms_portable(board, material_probe(board), pawn_probe(board), portable, b);
    EXPECT_EQ(fast.opening, portable.opening) << fen;
    EXPECT_EQ(fast.endgame, portable.endgame) << fen;
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(a.side[c].opening, b.side[c].opening) << fen;
      EXPECT_EQ(a.side[c].endgame, b.side[c].endgame) << fen;
      EXPECT_EQ(a.king[c].weight_sum, b.king[c].weight_sum) << fen;
      EXPECT_EQ(a.king[c].count, b.king[c].count) << fen;
      EXPECT_EQ(a.king[c].attack, b.king[c].attack) << fen;
    }
  }
}
