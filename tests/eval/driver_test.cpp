// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <initializer_list>

#include "board/move.h"
#include "board/movetext.h"
#include "egdb/bitbase.h"
#include "eval/eval_cache.h"
#include "eval/passers.h"
#include "eval/pieces.h"
#include "eval_fixture.h"

namespace {

struct DrawCase {
  const char *fen;
  const char *contempt;
  const char *root_fen;
  int expected;
};

const char *const START_WHITE = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char *const START_BLACK = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1";

// eval_position of dead draws is the contempt-aware draw score, blended by phase.
TEST(EvalDriver, DrawScoresWithContempt) {
  const DrawCase cases[] = {
      // Bare kings (a side without pawns or pieces never wins: factor 0): phase 256
      // and the endgame draw weight is 0.
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "20", START_WHITE, 0},
      // KBKB, both factors 0: phase 235 leaves 21 / 256 of the contempt.
      {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", "100", START_WHITE, 21 * 100 / 256},
      {"2b1k3/8/8/8/8/8/8/2B1K3 b - - 0 1", "100", START_WHITE, -(21 * 100 / 256)},
      // KQKQ is scaled to a draw as well.
      {"3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", "256", START_WHITE, (256 - 171) * 256 / 256},
  };
  for (const DrawCase &c : cases) {
    eval_setup({{"Contempt Factor", c.contempt}}, c.root_fen);
    Board board = board_of(c.fen);
    EXPECT_EQ(eval_draw_score(board), c.expected) << c.fen;
    EXPECT_EQ(eval_position(board, -30000, 30000, 0), c.expected) << c.fen;
  }
}

TEST(EvalDriver, ContemptFollowsTheRootSideToMove) {
  // Root position with Black to move: the stored value is -20, and Black to move sees +20.
  eval_setup({{"Contempt Factor", "20"}}, START_BLACK);
  EXPECT_EQ(draw_score_params.opening, -20);
  EXPECT_EQ(eval_params.draw_opening, -20);
  EXPECT_EQ(eval_draw_score(board_of(START_BLACK)), 20);
  EXPECT_EQ(eval_draw_score(board_of(START_WHITE)), -20);
  eval_setup({{"Contempt Factor", "20"}}, START_WHITE);
  EXPECT_EQ(eval_draw_score(board_of(START_WHITE)), 20);
}

TEST(EvalDriver, StartPositionIsTheTempo) {
  eval_setup();
  EXPECT_EQ(eval_full(START_WHITE), 20);
  EXPECT_EQ(eval_full(START_BLACK), 20);
}

// Windows far from the score would allow the lazy exit; where it must not happen,
// the result equals the full evaluation.
TEST(EvalDriver, LazyExitOnlyWithFastEvalAndFourPiecesEach) {
  const char *rich = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
  const char *thin = "4k3/pppp1ppp/2n2n2/8/8/5N2/PPPP1PPP/RN2K3 w - - 0 1";  // 3 entries each
  eval_setup({{"Use Fast Eval", "false"}});
  EXPECT_EQ(eval_position(board_of(rich), 5000, 5001, 1), eval_full(rich));
  eval_setup();
  EXPECT_EQ(eval_position(board_of(thin), 5000, 5001, 1), eval_full(thin));
  EXPECT_EQ(eval_position(board_of(thin), -5001, -5000, 1), eval_full(thin));
  // Allowed: the value skips the piece terms, so it differs from the full score here.
  EXPECT_NE(eval_position(board_of(rich), 5000, 5001, 1), eval_full(rich));
}

// The blend of every term before the draw scaling, White's view, from the public parts.
int unscaled_blend(const Board &board) {
  MaterialEntry m = material_probe(board);
  PawnEntry p = pawn_probe(board);
  int tempo = board.side == COLOUR_WHITE ? 1 : -1;
  ScorePair pair{m.opening + board.pst_opening + p.opening + 20 * tempo,
                 m.endgame + board.pst_endgame + p.endgame + 10 * tempo};
  passer_eval_standard(board, p, pair);
  eval_piece_terms(board, m, p, pair);
  return ((256 - m.phase) * pair.opening + m.phase * pair.endgame) / 256;
}

// Where the bitbase library knows the ending, its score is the evaluation as it stands:
// no tempo, scaling or clamp on top.
TEST(EvalDriver, BitbaseAnswerIsReturnedUnchanged) {
  eval_setup();
  testing::internal::CaptureStdout();
  int loaded = egbb_load(QUARVEL_BUILD_DIR, 16 * 1048576);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(loaded, 1);
  material_table_alloc();  // entries computed while the library is present
  const char *fens[] = {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
                        "4k3/8/8/8/8/8/8/2N1K3 w - - 0 1"};
  for (const char *fen : fens) {
    Board board = board_of(fen);
    int answer = egbb_probe(board);
    EXPECT_NE(answer, EGBB_NO_ANSWER) << fen;
    EXPECT_NE(material_probe(board).flags & MAT_BITBASE, 0) << fen;
    EXPECT_EQ(eval_position(board, -30000, 30000, 1), answer) << fen;
  }
  bitbases_loaded = false;  // the other tests evaluate without the library
  material_table_alloc();
}

struct ScalingCase {
  const char *fen;
  int factor;  // of the better side, White here
};

// Opposite bishops halve an unscaled side; a factor already lowered stays as it is.
TEST(EvalDriver, OppositeBishopsAndDrawScaling) {
  eval_setup();
  const ScalingCase cases[] = {
      {"4k3/5p2/4b3/8/8/2B5/5PP1/6K1 w - - 0 1", 8},   // bishops on e6 and c3
      {"4k3/5p2/3b4/8/8/2B5/5PP1/6K1 w - - 0 1", 16},  // d6 and c3 share a colour
      {"4k3/8/8/8/8/8/4P3/2B1K1b1 w - - 0 1", 1},       // the recogniser's 1 stays
  };
  for (const ScalingCase &c : cases) {
    Board board = board_of(c.fen);
    int s = unscaled_blend(board);
    ASSERT_GT(s, 0) << c.fen;
    EXPECT_EQ(eval_full(c.fen), s * c.factor / 16) << c.fen;
  }
}

TEST(EvalDriver, OutOfRangeOptionsAreClampedToTheirRanges) {
  eval_setup({{"Material", "100000"}});
  EXPECT_EQ(material_probe(board_of("4k3/8/8/8/8/8/8/3QK3 w - - 0 1")).opening, 975 * 4);
  eval_setup({{"Material", "-50"}, {"Contempt Factor", "5000"}});
  EXPECT_EQ(material_probe(board_of("4k3/8/8/8/8/8/8/3QK3 w - - 0 1")).opening, 0);
  EXPECT_EQ(eval_params.draw_opening, 1000);
  eval_setup({{"Rook Attack", "0"}, {"Gambit Level", "-9"}, {"King Center Endgame", "99"}});
  EXPECT_EQ(eval_params.rook_attack, 5);
  EXPECT_EQ(eval_params.gambit_level, 0);
}

// Every non-bitbase score stays within the evaluation's limit, even at extreme weights.
TEST(EvalDriver, ScoresStayInRange) {
  const char *fens[] = {
      "7k/8/8/8/8/8/QQQQQQQQ/QQQQKQQQ b - - 0 1",
      "qqqqkqqq/qqqqqqqq/8/8/8/8/8/K7 w - - 0 1",
      "4k3/PPPPPPPP/8/8/8/8/8/4K3 b - - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
  };
  const OptionList extremes[] = {
      {},
      {{"Material", "400"}, {"Queen Value", "2000"}, {"Pawn Opening", "2000"}, {"Pawn Endgame", "2000"},
       {"Piece Activity", "400"}, {"Passed Pawns", "400"}, {"Pawn Structure", "400"}, {"King Safety", "400"},
       {"Play Style", "Gambit"}, {"Gambit Level", "50"}, {"Pawn Duo", "true"}, {"Pawn Duo Weight", "10"},
       {"Pieces over queen bonus", "50"}, {"Contempt Factor", "1000"}},
      {{"Material", "2147483647"}, {"Piece Activity", "-2147483647"}, {"Passed Pawns", "99999999"},
       {"Start Max PP Level", "-999"}, {"PPP Level", "999999"}, {"Contempt Factor", "-99999"}},
  };
  for (const OptionList &options : extremes) {
    eval_setup(options);
    for (const char *fen : fens) {
      Board board = board_of(fen);
      for (int lazy = 0; lazy < 2; ++lazy) {
        int v = eval_position(board, -100, 100, lazy);
        EXPECT_LE(v, SCORE_EVAL_LIMIT) << fen;
        EXPECT_GE(v, -SCORE_EVAL_LIMIT) << fen;
      }
    }
  }
}

// A remembered score is the score of the settings in force: after a change of the
// options the loaders read, nothing of the earlier settings answers.
TEST(EvalDriver, RememberedScoresFollowTheSettings) {
  const char *fens[] = {START_WHITE, "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9",
                        "2r3k1/1q3ppp/p3p3/1p1nP3/3Q4/P4N2/1P3PPP/2R3K1 b - - 0 27"};
  const OptionList settings[] = {{},
                                 {{"Piece Activity", "200"}},
                                 {{"King Safety", "50"}, {"Play Style", "Aggressive"}},
                                 {{"Pawn Structure", "300"}, {"Passed Pawns", "10"}},
                                 {{"Material", "150"}, {"Contempt Factor", "40"}},
                                 {}};
  for (const OptionList &options : settings) {
    eval_setup(options);
    for (const char *fen : fens) {
      int first = eval_full(fen);
      int again = eval_full(fen);
      eval_cache_forget();
      int cold = eval_full(fen);
      EXPECT_EQ(first, cold) << fen;
      EXPECT_EQ(again, cold) << fen;
    }
  }
}

// A board reached from fen by the given moves.
Board board_after(const char *fen, std::initializer_list<const char *> moves) {
  Board board = board_of(fen);
  for (const char *text : moves) {
    MoveUndo undo;
    Move m = move_parse(text, board);
    EXPECT_NE(m, NO_MOVE_CODE) << text;
    board_play(board, undo, m);
  }
  return board;
}

// One position, two paths: Black promotes on b1 first on one path and on e1 first on
// the other, so the two queens stand in the men's list in the other order. The exchange
// of a7a8 breaks the tie between the queens by that order, and so the passed pawn's
// term differs. Whichever path comes first, the second takes its own score, not the
// first one's.
TEST(EvalDriver, RememberedPartsHoldForEveryPathToAPosition) {
  eval_setup();
  const char *start = "2R5/P6k/8/8/8/K7/1p2p1p1/8 b - - 0 1";
  Board b_first = board_after(start, {"b2b1q", "c8c5", "e2e1q", "c5c6", "b1b8", "c6c8", "e1e4"});
  Board e_first = board_after(start, {"e2e1q", "c8c5", "b2b1q", "c5c6", "b1b8", "c6c8", "e1e4"});
  Board from_fen = board_of("1qR5/P6k/8/8/4q3/K7/6p1/8 w - - 0 1");
  ASSERT_EQ(b_first.key_full, from_fen.key_full);
  ASSERT_EQ(e_first.key_full, from_fen.key_full);
  auto cold = [](const Board &board) {
    eval_cache_forget();
    return eval_position(board, -30000, 30000, 0);
  };
  int b_cold = cold(b_first), e_cold = cold(e_first);
  EXPECT_EQ(cold(from_fen), e_cold);  // the list from the text has the e4 queen first
  EXPECT_NE(b_cold, e_cold);          // else the test would show nothing
  for (int order = 0; order < 2; ++order) {
    eval_cache_forget();
    const Board &first = order == 0 ? b_first : e_first;
    const Board &second = order == 0 ? e_first : b_first;
    int first_warm = eval_position(first, -30000, 30000, 0);
    int second_warm = eval_position(second, -30000, 30000, 0);
    EXPECT_EQ(first_warm, order == 0 ? b_cold : e_cold);
    EXPECT_EQ(second_warm, order == 0 ? e_cold : b_cold);
  }
}

}  // namespace
