// SPDX-License-Identifier: GPL-3.0-or-later
// The order in which the generators append moves and in which the board keeps
// its men: the picker's stable sorts keep it among equal scores, so a change
// of order changes the search even when every move count stays right.
#include <string>
#include <vector>

#include "board_fixture.h"

namespace {

std::string order_text(const MoveList &list) {
  std::string text;
  for (int i = 0; i < list.count; ++i) {
    if (i > 0) text += ' ';
    text += move_name(list.entries[i]);
  }
  return text;
}

std::string cells_text(const int *cells) {
  std::string text;
  for (const int *c = cells; *c != 0; ++c) {
    if (c != cells) text += ' ';
    text += square_name(cell_to_index64[*c]);
  }
  return text;
}

using Generator = void (*)(const Board &, MoveList &);

// King first, then rook, bishop and knight; pawns capture towards the a-file
// first; promotions queen, knight, rook, bishop.
const char *const MIXED_FEN = "n1r1k3/1P6/8/8/8/1p1p4/P1P5/KNBR4 w - - 0 1";

}  // namespace

TEST(Order, GeneratorsFollowListAndStepOrder) {
  struct Case {
    const char *fen;
    Generator generate;
    const char *order;
  } cases[] = {
      {MIXED_FEN, gen_ordinary,
       "a1b2 d1e1 d1f1 d1g1 d1h1 d1d2 d1d3 c1b2 c1a3 c1d2 c1e3 c1f4 c1g5 c1h6 b1d2 b1a3 b1c3 "
       "a2b3 a2a3 a2a4 c2b3 c2d3 c2c3 c2c4 b7a8q b7a8n b7a8r b7a8b b7c8q b7c8n b7c8r b7c8b "
       "b7b8q b7b8n b7b8r b7b8b"},
      {MIXED_FEN, gen_tactical,
       "d1d3 a2b3 c2b3 c2d3 b7a8q b7a8n b7a8r b7a8b b7c8q b7c8n b7c8r b7c8b b7b8q b7b8n b7b8r b7b8b"},
      {MIXED_FEN, gen_silent,
       "a1b2 d1e1 d1f1 d1g1 d1h1 d1d2 c1b2 c1a3 c1d2 c1e3 c1f4 c1g5 c1h6 b1d2 b1a3 b1c3 "
       "a2a3 a2a4 c2c3 c2c4"},
      // The pawn on the higher file takes first.
      {"4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1", gen_en_passant, "e5d6 c5d6"},
      {"4k3/8/8/8/2pPp3/8/8/4K3 b - d3 0 1", gen_en_passant, "e4d3 c4d3"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", gen_castling, "e1h1 e1a1"},
      // Discovered checks by candidate in the order found (rook's shield, then
      // the bishop's), then direct checks by officer, then the pawn checks.
      {"4k3/8/2PP4/7N/B3N3/8/8/4R2K w - - 0 1", gen_silent_checks,
       "e4d2 e4f2 e4c3 e4g3 e4c5 e4g5 e4f6 c6c7 h5f6 h5g7 d6d7"},
      // A slider's direct checks line by line in its step order, nearest first,
      // up the board and down it.
      {"8/7k/8/8/8/8/8/Q3K3 w - - 0 1", gen_silent_checks, "a1b1 a1a7 a1g7 a1h8"},
      {"4k2q/8/8/8/8/8/K7/8 b - - 0 1", gen_silent_checks, "h8b2 h8a1 h8h2 h8g8"},
  };
  for (const Case &c : cases) {
    auto board = board_make(c.fen);
    MoveList list;
    list.count = 0;
    c.generate(*board, list);
    EXPECT_EQ(order_text(list), c.order) << c.fen;
  }
}

TEST(Order, EscapesComeKingFirstThenCapturesThenBlocks) {
  struct Case {
    const char *fen;
    bool legal;
    const char *order;
  } cases[] = {
      // King steps, the pawn capture, en passant from the higher file first, the knight.
      {"4k3/8/8/2PpP3/1NP1K3/8/8/8 w - d6 0 1", true,
       "e4d3 e4e3 e4f3 e4d4 e4f4 e4d5 e4f5 c4d5 e5d6 c5d6 b4d5"},
      // Blocks from the king outwards: d2 by a knight, c3 by a pawn step (and in
      // pseudo-legal mode by the pinned knight), b4 by a double step.
      {"4r2k/8/8/b7/8/5N2/1PP1N3/R3K3 w - - 0 1", true, "e1d1 e1f1 e1f2 a1a5 f3d2 c2c3 b2b4"},
      {"4r2k/8/8/b7/8/5N2/1PP1N3/R3K3 w - - 0 1", false, "e1d1 e1f1 e1d2 e1f2 a1a5 f3d2 c2c3 e2c3 b2b4"},
  };
  for (const Case &c : cases) {
    auto board = board_make(c.fen);
    CheckInfo info;
    ASSERT_EQ(attack_find_checkers(*board, info), 1) << c.fen;
    MoveList list;
    list.count = 0;
    gen_escapes(*board, list, info, c.legal, false);
    EXPECT_EQ(order_text(list), c.order) << c.fen;
  }
}

TEST(Order, ListsKeepSlotsThroughCastlingAndCloseOverCaptures) {
  auto board = board_make("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  EXPECT_EQ(cells_text(board->officer[COLOUR_WHITE]), "e1 a1 h1");
  play_line(*board, "e1h1");  // the rook keeps its place behind the a-rook
  EXPECT_EQ(cells_text(board->officer[COLOUR_WHITE]), "g1 a1 f1");
  play_line(*board, "a8a1");  // the men behind the taken rook move up one place
  EXPECT_EQ(cells_text(board->officer[COLOUR_WHITE]), "g1 f1");
  EXPECT_EQ(cells_text(board->officer[COLOUR_BLACK]), "e8 a1 h8");
  EXPECT_EQ(board->last_capture_to, 68);
  play_line(*board, "g1g2");
  EXPECT_EQ(board->last_capture_to, 0);
}
