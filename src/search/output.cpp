// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/output.h"

#include <cinttypes>
#include <cstdio>

#include "board/attack.h"
#include "board/board.h"
#include "board/movetext.h"
#include "core/score.h"
#include "core/send.h"
#include "search/search.h"
#include "search/table_line.h"
#include "search/tt.h"

// Turns search results into the text lines of the UCI protocol. Scores of lines go through
// score_text, which uses the mate distance to choose between mate and centipawn wording and then
// adds the bound word. The senders read the shared best_line and search_stats, so both must be
// current before a call. A finished search reports progress and hash use first and bestmove last.
int score_mate_distance(int v) {
  if (v < -SCORE_EVAL_LIMIT) return -((v + SCORE_MATE) / 2);
  // A score three plies short of SCORE_MATE gives (1 + 3) / 2 = 2 moves.
  if (v > SCORE_EVAL_LIMIT) return (SCORE_MATE + 1 - v) / 2;
  return 0;
}

bool score_text(int score, int bound, char *buffer, int size) {
  const char *bound_word;
  if (bound == BOUND_EXACT) {
    bound_word = "";
  } else if (bound == BOUND_LOWER) {
    bound_word = " lowerbound";
  } else if (bound == BOUND_UPPER) {
    bound_word = " upperbound";
  } else {
    return false;
  }
  int mate = score_mate_distance(score);
  if (mate != 0) {
    std::snprintf(buffer, static_cast<std::size_t>(size), "score mate %d%s", mate, bound_word);
  } else {
    std::snprintf(buffer, static_cast<std::size_t>(size), "score cp %d%s", score, bound_word);
  }
  return true;
}

void search_print_best() {
  char score[48];
  // An unknown bound prints nothing, not a line without a score.
  if (!score_text(best_line.score, best_line.bound, score, sizeof score)) return;
  char pv[PV_TEXT_SIZE];
  pv_write(best_line.line, pv);
  uci_send("info depth %d %s time %.0f nodes %" PRId64 " pv %s", best_line.depth, score,
           search_stats.search_time * 1000.0, search_stats.nodes, pv);
}

void search_send_progress() {
  // Times are kept in seconds and sent in milliseconds; the load is sent in thousandths.
  uci_send("info time %.0f nodes %" PRId64 " nps %.0f tbhits %" PRId64 " cpuload %.0f",
           search_stats.search_time * 1000.0, search_stats.nodes, search_stats.node_rate, search_stats.tb_hits,
           search_stats.cpu_load * 1000.0);
  uci_send_hashfull();
}

namespace {

// A root without legal moves: mate 0 when mated, a draw score when stalemated.
void send_no_move(const Board &root) {
  CheckInfo checkers;
  bool mated = attack_find_checkers(root, checkers) != 0;
  uci_send(mated ? "info depth 0 score mate 0" : "info depth 0 score cp 0");
  uci_send("bestmove (none)");
}

}  // namespace

void uci_send_bestmove(const Board &root) {
  search_send_progress();
  Move best = static_cast<Move>(best_line.move);
  if (!move_valid(best_line.move)) {
    send_no_move(root);
    return;
  }
  char best_text[8];
  move_write(best, best_text, sizeof best_text);
  const Move *line = table_line_for(best, best_line.line);
  // The ponder move is the line's second move, named only if the line starts with the best move
  // and that reply is valid.
  if (line[0] == best && move_valid(line[1])) {
    char reply_text[8];
    move_write(line[1], reply_text, sizeof reply_text);
    uci_send("bestmove %s ponder %s", best_text, reply_text);
  } else {
    uci_send("bestmove %s", best_text);
  }
}
