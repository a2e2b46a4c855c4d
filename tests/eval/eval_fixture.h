// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up of the evaluation tests: geometry tables, options and loaders.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/geometry.h"
#include "board/keys.h"
#include "core/options.h"
#include "eval/eval.h"
#include "eval/eval_params.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "uci/uci.h"

using OptionList = std::vector<std::pair<const char *, const char *>>;

// Defaults plus the given options, every loader run, fresh tables; the root position
// (for the sign of the contempt) is root_fen.
inline void eval_setup(const OptionList &options = {},
                       const char *root_fen = "4k3/8/8/8/8/8/8/4K3 w - - 0 1") {
  static bool tables_built = false;
  if (!tables_built) {
    startup_tables();
    tables_built = true;
  }
  option_defaults();
  for (const auto &option : options) option_store(option.first, option.second);
  eval_load_pawn_options();
  pawn_table_alloc();
  eval_load_material_options();
  material_table_alloc();
  psq_build();
  board_from_fen(uci_board, root_fen);
  eval_load_options(uci_board.side);
  eval_load_contempt(uci_board.side);
}

// A board read after the loaders, so that its piece-square sums use the current table.
inline Board board_of(const char *fen) {
  Board board;
  board_from_fen(board, fen);
  return board;
}

inline int eval_full(const char *fen) { return eval_position(board_of(fen), -30000, 30000, 0); }
