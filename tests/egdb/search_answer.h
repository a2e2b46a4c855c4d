// SPDX-License-Identifier: GPL-3.0-or-later
// What an end-to-end tablebase test reads from one search: its last score line,
// its total of tablebase hits and its decisions.
#pragma once

#include <string>
#include <vector>

#include "uci/harness.h"

struct Answer {
  std::string score;
  long hits = -1;
  std::vector<std::string> decisions;
};

inline Answer search(UciSession &engine, const std::string &fen, int depth) {
  std::size_t mark = engine.lines().size();
  engine.send("position fen " + fen);
  engine.send("go depth " + std::to_string(depth));
  Answer answer;
  if (!engine.wait_for("^bestmove ")) return answer;
  auto scores = engine.matching(" score ", mark);
  auto totals = engine.matching(" tbhits [0-9]+", mark);
  if (!scores.empty()) answer.score = scores.back();
  if (!totals.empty()) answer.hits = std::stol(totals.back().substr(totals.back().find(" tbhits ") + 8));
  answer.decisions = search_decisions(engine.lines(), mark);
  return answer;
}
