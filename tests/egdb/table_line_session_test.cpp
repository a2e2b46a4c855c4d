// SPDX-License-Identifier: GPL-3.0-or-later
// The line a GUI is shown when the tables answer the position on the board: the
// search's move, then the tables' best play for both sides to the mate, and the
// tables' reply as the ponder move of bestmove.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "core/options.h"
#include "core/score.h"
#include "egdb/endgame_positions.h"
#include "egdb/tablebase.h"
#include "uci/harness.h"
#include "uci/uci.h"

namespace {

// The plies of a line the engine prints at most: a mate further off is shown this far.
constexpr int LINE_PLIES_SHOWN = 80;

std::string own_tables() { return std::string(QUARVEL_BUILD_DIR) + "/test-own-tables"; }

void open_tables(const std::string &path) {
  option_store("NalimovPath", path.c_str());
  tb_cache_free();
  tb_init();
  tb_cache_alloc();
}

std::vector<std::string> words_of(const std::string &text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

struct PrintedLine {
  std::string text;
  int mate = 0;  // 0 for a score in centipawns
  std::vector<std::string> moves;
};

PrintedLine read_line(const std::string &text) {
  PrintedLine printed;
  printed.text = text;
  std::vector<std::string> words = words_of(text);
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == "mate" && words[i - 1] == "score") printed.mate = std::stoi(words[i + 1]);
    if (words[i] == "pv") {
      printed.moves.assign(words.begin() + static_cast<long>(i) + 1, words.end());
      break;
    }
  }
  return printed;
}

// The last line printed under each multipv number from 1 to count.
std::vector<PrintedLine> last_lines(const UciSession &engine, std::size_t from, int count) {
  std::vector<PrintedLine> lines;
  for (int k = 1; k <= count; ++k) {
    auto found = engine.matching("^info multipv " + std::to_string(k) + " ", from);
    if (!found.empty()) lines.push_back(read_line(found.back()));
  }
  return lines;
}

bool checkmated(Board &board) {
  MoveList moves;
  gen_legal_all(board, moves);
  CheckInfo checkers;
  return moves.count == 0 && attack_find_checkers(board, checkers) != 0;
}

// The tables' score of the position, a checkmate scored as the tables score one.
bool table_score(Board &board, int &score) {
  if (checkmated(board)) {
    score = score_mated_in(0);
    return true;
  }
  return tb_probe(board, score);
}

int sign_of(int v) { return v > 0 ? 1 : -1; }

// Plays the printed line from the FEN: every move legal for the side to move,
// and every move after the search's first one the tables' best, which keeps a
// mate to the ply (the winner's one ply nearer, the loser's the longest) and a
// draw a draw, down to bare kings at the most. Returns whether the line ends in
// checkmate.
bool play_line(const std::string &fen, const PrintedLine &printed) {
  auto board = std::make_unique<Board>();
  board_from_fen(*board, fen.c_str());
  for (std::size_t i = 0; i < printed.moves.size(); ++i) {
    const std::string &text = printed.moves[i];
    MoveList legal;
    gen_legal_all(*board, legal);
    Move m = move_parse(text.c_str(), *board);
    bool found = false;
    for (int j = 0; j < legal.count; ++j) found = found || legal.entries[j] == m;
    EXPECT_TRUE(found) << "ply " << i + 1 << " " << text << " in " << printed.text;
    if (!found) return false;
    int before = 0;
    bool answered = i > 0 && table_score(*board, before);
    MoveUndo undo;
    board_play(*board, undo, m);
    if (i == 0) continue;
    EXPECT_TRUE(answered) << "ply " << i + 1 << " played where the tables do not answer: " << printed.text;
    int after = 0;
    if (!table_score(*board, after)) {
      EXPECT_EQ(board->men_total, 2) << "ply " << i + 1 << " leads out of the tables: " << printed.text;
      EXPECT_EQ(i + 1, printed.moves.size()) << "the line goes on out of the tables: " << printed.text;
    } else if (before > SCORE_EVAL_LIMIT || before < -SCORE_EVAL_LIMIT) {
      EXPECT_EQ(after, -before - sign_of(before)) << "ply " << i + 1 << " " << text << " in " << printed.text;
    } else {
      EXPECT_TRUE(after <= SCORE_EVAL_LIMIT && after >= -SCORE_EVAL_LIMIT)
          << "ply " << i + 1 << " " << text << " leaves the draw: " << printed.text;
    }
  }
  return checkmated(*board);
}

struct Case {
  const char *label;
  bool own;  // our own tables, else the packaged library files
  const char *fen;
  int multipv;
};

class TableLine : public ::testing::Test {
 protected:
  // Our KQKR and its smaller tables, made in the build tree as the other
  // session tests make them (the generator keeps sound files and only checks them).
  static void SetUpTestSuite() {
    CommandRun run = run_command(std::string(QUARVEL_BUILD_DIR) + "/quarvel-egbb-gen --out " + own_tables() +
                                 " --dtm --jobs 2 kqkr kpk 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    startup_tables();
  }
  void TearDown() override { open_tables("<empty>"); }
};

// Wins, losses, a promotion, a mate at once, a mate further off than 64 plies,
// a draw and several lines at once: each line printed is the tables' line, and
// bestmove's ponder move the tables' reply in it.
TEST_F(TableLine, PrintedLinesAndPonderMoveAreTheTablesBestPlay) {
  const Case cases[] = {
      {"rook mates in 14", false, "8/8/8/4k3/8/8/8/R3K3 w - - 0 1", 1},
      {"lone king mated in 14", false, "8/8/8/4k3/8/8/8/R3K3 b - - 0 1", 1},
      {"pawn queens on the way", false, "8/8/8/4K3/4P3/8/8/4k3 w - - 0 1", 1},
      {"mate at once", false, "8/8/8/8/8/2k5/7q/K7 b - - 0 1", 1},
      {"queen mates rook in 33, three lines", true, "8/8/3k4/3r4/8/8/8/KQ6 w - - 0 1", 3},
      {"rook skewers the queen for a draw", true, "8/8/3k4/3r4/8/8/8/KQ6 b - - 0 1", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = c.own ? own_tables() : std::string(PACKAGED_TABLES);
    open_tables(path);
    UciSession engine;
    engine.send("uci");
    engine.send("setoption name NalimovPath value " + path);
    engine.send("setoption name MultiPV value " + std::to_string(c.multipv));
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("^readyok$"));
    std::size_t mark = engine.lines().size();
    engine.send(std::string("position fen ") + c.fen);
    engine.send("go depth 8");
    auto best = engine.wait_for("^bestmove ");
    ASSERT_TRUE(best);

    std::vector<PrintedLine> lines = last_lines(engine, mark, c.multipv);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.multipv));
    for (const PrintedLine &line : lines) {
      ASSERT_FALSE(line.moves.empty()) << line.text;
      bool mated = play_line(c.fen, line);
      if (line.mate == 0) {
        EXPECT_GE(line.moves.size(), 2u) << line.text;
        continue;
      }
      // The mate's distance in plies, as far as the line is shown.
      int plies = line.mate > 0 ? 2 * line.mate - 1 : -2 * line.mate;
      EXPECT_EQ(static_cast<int>(line.moves.size()), plies < LINE_PLIES_SHOWN ? plies : LINE_PLIES_SHOWN)
          << line.text;
      EXPECT_TRUE(mated || plies > LINE_PLIES_SHOWN) << line.text;
    }
    const std::vector<std::string> &main = lines[0].moves;
    std::string expected = "bestmove " + main[0];
    if (main.size() > 1) expected += " ponder " + main[1];
    EXPECT_EQ(*best, expected);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0) << engine.error_text();
  }
}

}  // namespace
