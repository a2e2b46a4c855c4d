// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "eval/material.h"
#include "eval_fixture.h"

namespace {

struct MaterialCase {
  const char *fen;
  int signature;
  int flags;
  int phase;
  int white_scale;
  int black_scale;
};

// Scale factors, signatures, flags and phase of typical material distributions.
TEST(Material, EntryFieldsByDistribution) {
  eval_setup();
  const MaterialCase cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", SIG_NONE, 0, 0, 16, 16},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", SIG_KK, MAT_TRY_RECOGNISERS, 256, 0, 0},
      {"4k3/8/8/8/8/8/8/2N1KN2 w - - 0 1", SIG_NONE, 0, 235, 0, 0},            // KNNK
      {"4k3/4p3/8/8/8/8/8/2N1KN2 w - - 0 1", SIG_NONE, 0, 235, 1, 8},           // KNNKP
      {"4kn2/8/8/8/8/8/8/2B1KB2 w - - 0 1", SIG_NONE, 0, 224, 8, 0},            // KBBKN
      {"4kn2/8/8/8/8/8/4P3/2B1K3 w - - 0 1", SIG_NONE, 0, 235, 4, 0},           // KBPKN
      {"4kb2/8/8/8/8/8/4P3/4K2R w - - 0 1", SIG_NONE, 0, 224, 16, 0},           // KRPKB
      {"3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", SIG_KQKQ, 0, 171, 0, 0},
      {"3rk3/8/8/8/8/8/8/3RK3 w - - 0 1", SIG_KRKR, 0, 213, 0, 0},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", SIG_KPK, MAT_TRY_RECOGNISERS, 256, 16, 0},
      {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", SIG_KBKB, MAT_TRY_RECOGNISERS | MAT_LONE_BISHOPS, 235, 0, 0},
      {"4k3/8/8/8/8/8/8/2N1K3 w - - 0 1", SIG_KNK, MAT_TRY_RECOGNISERS, 245, 0, 0},
      {"4kr2/8/8/8/8/8/4P3/4KR2 w - - 0 1", SIG_KRPKR, 0, 213, 16, 2},
  };
  for (const MaterialCase &c : cases) {
    MaterialEntry e = material_probe(board_of(c.fen));
    EXPECT_EQ(e.signature, c.signature) << c.fen;
    EXPECT_EQ(e.flags, c.flags) << c.fen;
    EXPECT_EQ(e.phase, c.phase) << c.fen;
    EXPECT_EQ(e.scale[0], c.white_scale) << c.fen;
    EXPECT_EQ(e.scale[1], c.black_scale) << c.fen;
  }
}

TEST(Material, StartPositionBalancesAndAttackFlags) {
  eval_setup();
  MaterialEntry e = material_probe(board_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
  EXPECT_EQ(e.opening, 0);
  EXPECT_EQ(e.endgame, 0);
  EXPECT_EQ(e.side_flags[0], SIDE_FACES_QUEEN | SIDE_FACES_QUEEN_PLUS);
  EXPECT_EQ(e.side_flags[1], SIDE_FACES_QUEEN | SIDE_FACES_QUEEN_PLUS);
  // A queen alone is no attack force.
  e = material_probe(board_of("3qk3/pppppppp/8/8/8/8/PPPPPPPP/3QK3 w - - 0 1"));
  EXPECT_EQ(e.side_flags[0], 0);
}

struct BalanceCase {
  const char *fen;
  OptionList options;
  int opening;
  int endgame;
};

// Bonuses that are easy to give to the wrong side or to take from the wrong table.
TEST(Material, BalanceTerms) {
  const BalanceCase cases[] = {
      // Bishop pair against no minor: the option's 120, not 50 (rook 500 against bishops 650).
      {"3rk3/8/8/8/8/8/8/2B1KB2 w - - 0 1", {{"BISHOP PAIR VS NO MINORS", "120"}}, 650 - 500 + 120, 650 - 500 + 120},
      // Bishop pair against a knight: 50.
      {"3nk3/8/8/8/8/8/8/2B1KB2 w - - 0 1", {{"BISHOP PAIR VS NO MINORS", "120"}}, 325 + 50, 325 + 50},
      // Q+R+B against Q+R+N, five pawns each: queen-rook-bishop table entry 8 * 20 / 10.
      {"3qkr1n/3ppppp/8/8/8/8/3PPPPP/3QKRB1 w - - 0 1", {{"QRB BETTER THAN QRN BONUS", "20"}}, 16, 16},
      // The same for Black: the bishop side's pieces choose the table, its pawns index it.
      {"3qkrb1/3ppppp/8/8/8/8/3PPPPP/3QKR1N w - - 0 1", {{"QRB BETTER THAN QRN BONUS", "20"}}, -16, -16},
      // Bishop against knight with only minors: bishop-knight table entry 0 * 10 / 10 at 7 pawns.
      {"4k1n1/1ppppppp/8/8/8/8/1PPPPPPP/4KB2 w - - 0 1", {}, 0, 0},
      {"4k1n1/2pppppp/8/8/8/8/2PPPPPP/4KB2 w - - 0 1", {}, 5, 5},
      // Rook without an opposing rook, endgame only: rook-knight table entry 10 * 30 / 10 at 3 pawns.
      {"4k1n1/5ppp/8/8/8/8/5PPP/4K2R w - - 0 1", {{"Rook over Knight endgame bonus", "30"}}, 175, 175 + 30},
      // Material 0 removes everything.
      {"rnbqkbnr/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {{"Material", "0"}}, 0, 0},
  };
  for (const BalanceCase &c : cases) {
    eval_setup(c.options);
    MaterialEntry e = material_probe(board_of(c.fen));
    EXPECT_EQ(e.opening, c.opening) << c.fen;
    EXPECT_EQ(e.endgame, c.endgame) << c.fen;
  }
}

TEST(Material, ProbeWithoutTableAllocatesIt) {
  eval_setup();
  material_table_free();
  Board board = board_of("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  MaterialEntry e = material_probe(board);
  EXPECT_EQ(e.signature, SIG_KPK);
  EXPECT_EQ(e.lock, static_cast<uint32_t>(board.key_material >> 32));
  EXPECT_EQ(e.opening, 80);
}

}  // namespace
