// SPDX-License-Identifier: GPL-3.0-or-later
// Fixed-depth search of a built-in set of positions: a deterministic node count
// and a speed figure for comparing builds.
//
//   quarvel-bench [--depth D] [--hash MB] [--fen FEN]
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "core/options.h"
#include "core/send.h"
#include "core/util.h"
#include "eval/eval_params.h"
#include "search/search.h"
#include "search/tt.h"
#include "uci/uci.h"

namespace {

// Each position goes through the same round in main: options and hash table are reset, the FEN is
// loaded into the shared uci_board, and the search runs on it. Results come back through globals
// too: the node count from search_stats, the move from best_line. The order matters, because
// bench_search takes its root moves and side to move from uci_board. Resetting before every
// position keeps one search's table entries from changing the next one's node count.
constexpr int DEFAULT_DEPTH = 10;
// A zero-based index: of the 30 entries, 28 and 29 have castling fields HFhf and HAha. A standard
// position added to the set must go before them, and this number must rise with it.
constexpr int CHESS960_FROM = 28;  // the last positions use rook-file castling

// Openings, middlegames, endgames, tactics and two Chess960 starts.
const char *const BENCH_POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "rnbqk2r/ppp1ppbp/3p1np1/8/2PPP3/2N5/PP3PPP/R1BQKBNR w KQkq - 1 5",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "2rq1rk1/pp1bppbp/2np1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 6 12",
    "r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/5N1P/PPBN1PP1/R1BQR1K1 w - - 1 13",
    "3r1rk1/p4ppp/1pq1pn2/2p5/2P1P3/1P3P2/P2QB1PP/3R1RK1 w - - 0 18",
    "r2qr1k1/1p1bbppp/p1nppn2/8/3NPP2/2N1B3/PPPQB1PP/R4RK1 w - - 4 12",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "2r3k1/5pp1/4p2p/1p1pP3/3P4/1P3P2/5RPP/6K1 w - - 0 30",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/8/4k3/8/4P3/4K3/8 w - - 0 1",
    "8/8/1p4k1/p1p2p2/P1P2P2/1P4K1/8/8 w - - 0 1",
    "8/5k2/8/8/8/8/1R6/4K3 w - - 0 1",
    "8/8/8/8/8/2k5/8/K2Q4 w - - 0 1",
    "8/3k4/8/3P4/3K4/8/8/2b5 w - - 0 1",
    "4r1k1/5ppp/8/8/8/8/5PPP/R5K1 b - - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "6k1/5ppp/8/8/8/8/r4PPP/1R4K1 b - - 0 1",
    "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10",
    "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 1",
    "3r2k1/p4ppp/1p6/2p5/2P5/1P4P1/P4P1P/3R2K1 w - - 0 25",
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
    "rbbqn1kr/pp2p1pp/6n1/2pp1p2/2P4P/P7/BP1PPPP1/R1BQNNKR w HAha - 0 9",
};
// Counts pointers, not characters, so it follows the array when entries are added or removed.
constexpr int BENCH_COUNT = sizeof BENCH_POSITIONS / sizeof BENCH_POSITIONS[0];

struct BenchOptions {
  int depth;
  // Kept as text because option_store takes it that way. It points at the literal "32" or into
  // argv, so nothing here owns or frees it.
  const char *hash;
  const char *fen;  // one position instead of the built-in set, or null
};

// ToolHelp expects the --help output to begin with exactly "usage: quarvel-bench".
constexpr const char *USAGE = "usage: quarvel-bench [--depth D] [--hash MB] [--fen FEN]\n";

// Does not return, so read_arguments can call it in the middle of a check without handling an
// error afterwards.
void usage_exit() {
  std::fputs(USAGE, stderr);
  std::exit(2);
}

void help_exit() {
  std::fputs(USAGE, stdout);
  std::fputs("Searches a built-in set of positions to a fixed depth (default 10) with a table of\n"
             "MB megabytes (default 32) and prints each position's nodes and best move, then the\n"
             "total nodes, the time in milliseconds and the nodes per second. --fen searches\n"
             "that one position instead (the profile-guided build trains on pawn endings so).\n",
             stdout);
  std::exit(0);
}

BenchOptions read_arguments(int argc, char **argv) {
  BenchOptions options = {DEFAULT_DEPTH, "32", nullptr};
  for (int i = 1; i < argc; ++i) {
    // Tested before the check for a missing value, since help is the one option that takes none
    // and may come last.
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) help_exit();
    if (i + 1 >= argc) usage_exit();
    if (std::strcmp(argv[i], "--depth") == 0) {
      // The increment consumes the value, so the loop's own step lands on the next option. Text
      // that is not a number gives 0 and is refused by the range check.
      options.depth = std::atoi(argv[++i]);
      if (options.depth < 1 || options.depth > MAX_DEPTH) usage_exit();
    } else if (std::strcmp(argv[i], "--hash") == 0) {
      options.hash = argv[++i];
      if (std::atoi(options.hash) < 4) usage_exit();
    } else if (std::strcmp(argv[i], "--fen") == 0) {
      options.fen = argv[++i];
    } else {
      usage_exit();
    }
  }
  return options;
}

// The option defaults, no book, the requested table size and an empty table.
void fresh_options(const BenchOptions &options, bool chess960) {
  // Defaults go first so that the stores below override them; Hash has to be stored again for each
  // position for the same reason.
  option_defaults();
  option_store("OwnBook", "false");
  option_store("Hash", options.hash);
  option_store("UCI_Chess960", chess960 ? "true" : "false");
  tt_wipe();
}

// One search as `go depth D` runs it, without reading input meanwhile.
int64_t bench_search(int depth) {
  search_reset_state();
  search_limits.depth_capped = true;
  search_limits.max_depth = depth;
  gen_legal_all(uci_board, search_root_moves);
  eval_load_options(uci_board.side);
  eval_load_contempt(uci_board.side);
  // The poll would read standard input; a fixed-depth search needs no clock either.
  search_control.nodes_to_check = INT_MAX;
  search_go(uci_board);
  return search_stats.nodes;
}

}  // namespace

int main(int argc, char **argv) {
  BenchOptions options = read_arguments(argc, argv);
  startup_tables();
  option_store("Hash", options.hash);
  uci_ensure_initialised();
  uci_output_muted = true;

  int64_t total = 0;
  double seconds = 0.0;  // searching only: wiping the table is not the search's cost
  int count = options.fen != nullptr ? 1 : BENCH_COUNT;
  for (int i = 0; i < count; ++i) {
    // A position given with --fen is searched with UCI_Chess960 off.
    fresh_options(options, options.fen == nullptr && i >= CHESS960_FROM);
    board_from_fen(uci_board, options.fen != nullptr ? options.fen : BENCH_POSITIONS[i]);
    double start = my_wall_seconds();
    int64_t nodes = bench_search(options.depth);
    seconds += my_wall_seconds() - start;
    total += nodes;
    // Stays "(none)" when the search leaves no valid move, as when the side to move has none.
    char move[8] = "(none)";
    if (move_valid(best_line.move)) move_write(static_cast<Move>(best_line.move), move, sizeof move);
    std::printf("position %2d nodes %12" PRId64 " bestmove %s\n", i + 1, nodes, move);
  }
  double ms = seconds * 1000.0;
  // For example, 2,000,000 nodes in 500 ms give 4,000,000 per second; a measured time of zero
  // prints 0 instead of dividing by it.
  double nps = ms > 0.0 ? static_cast<double>(total) * 1000.0 / ms : 0.0;
  std::printf("nodes %" PRId64 " time %.0f nps %.0f\n", total, ms, nps);
  return 0;
}
