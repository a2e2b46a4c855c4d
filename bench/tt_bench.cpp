// SPDX-License-Identifier: GPL-3.0-or-later
// Probe and store cost of the transposition table, and the move picker's cost
// per node against generating every legal move.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "board/attack.h"
#include "board/board.h"
#include "board/movegen.h"
#include "core/options.h"
#include "search/ordering.h"
#include "search/tt.h"
#include "uci/uci.h"

namespace {

uint64_t next_key(uint64_t &state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

void table_ready() {
  static bool ready = false;
  if (ready) return;
  startup_tables();
  tt_create();
  ready = true;
}

void BM_TablePut(benchmark::State &state) {
  table_ready();
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  for (auto _ : state) tt_put(next_key(seed), 0x1234, 7, -50, 80);
}
BENCHMARK(BM_TablePut);

void BM_TableGet(benchmark::State &state) {
  table_ready();
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 1 << 20; ++i) tt_put(next_key(seed), 0x1234, 7, -50, 80);
  seed = 0x9E3779B97F4A7C15ull;
  TransProbe found;
  int hits = 0;
  for (auto _ : state) {
    if ((hits & ((1 << 20) - 1)) == 0) seed = 0x9E3779B97F4A7C15ull;
    hits += tt_get(next_key(seed), found);
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_TableGet);

const char *const MIDDLEGAME = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// The middlegame with fresh ordering tables, its checkers and a legal move to use
// as the table move.
struct PickerNode {
  Board board;
  CheckInfo checkers;
  Move table_move;
};

void picker_node_ready(PickerNode &node) {
  table_ready();
  ordering_reset();
  board_from_fen(node.board, MIDDLEGAME);
  attack_find_checkers(node.board, node.checkers);
  MoveList legal;
  gen_legal_all(node.board, legal);
  node.table_move = legal.entries[7];
}

// A node cut off by its table move: nothing else is generated.
void BM_PickerFirstMove(benchmark::State &state) {
  PickerNode node;
  picker_node_ready(node);
  MovePicker picker;
  for (auto _ : state) {
    picker_start(picker, node.board, node.checkers, 5, 3, node.table_move);
    benchmark::DoNotOptimize(picker_next(picker));
  }
}
BENCHMARK(BM_PickerFirstMove);

void BM_PickerAllMoves(benchmark::State &state) {
  PickerNode node;
  picker_node_ready(node);
  MovePicker picker;
  for (auto _ : state) {
    picker_start(picker, node.board, node.checkers, 5, 3, node.table_move);
    while (picker_next(picker) != NO_MOVE_CODE) {
    }
  }
}
BENCHMARK(BM_PickerAllMoves);

void BM_GenLegalAll(benchmark::State &state) {
  table_ready();
  Board board;
  board_from_fen(board, MIDDLEGAME);
  MoveList legal;
  for (auto _ : state) {
    gen_legal_all(board, legal);
    benchmark::DoNotOptimize(legal.count);
  }
}
BENCHMARK(BM_GenLegalAll);

}  // namespace
