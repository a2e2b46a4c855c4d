// SPDX-License-Identifier: GPL-3.0-or-later
// quarvel-eval [--option NAME=VALUE]... [--speed] [FEN]
// Prints the evaluation of a position and its parts, White's view unless marked;
// the last line is eval_position from the side to move's view (no lazy exit).
// The bitbase library is loaded only when the EGBB Path option is given.
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/geometry.h"
#include "board/keys.h"
#include "core/options.h"
#include "core/util.h"
#include "egdb/bitbase.h"
#include "eval/eval.h"
#include "eval/eval_params.h"
#include "eval/material.h"
#include "eval/passers.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "eval/recognise.h"
#include "uci/uci.h"

namespace {

bool bitbases_wanted = false;

const char *const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// A fixed mix of openings, middle games and endings for the speed loop.
const char *const SPEED_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "6k1/5ppp/8/8/8/8/1B3PPP/6K1 w - - 0 1",
    "8/8/4k3/8/2P5/8/8/4K2R w - - 0 1",
    "2r3k1/pp3ppp/8/8/8/8/PP3PPP/2R3K1 b - - 0 1",
};

// The loaders in their start-up order, then the per-search ones for this root position.
void load_evaluation(const char *fen) {
  eval_load_pawn_options();
  pawn_table_alloc();
  eval_load_material_options();
  material_table_alloc();
  psq_build();
  board_from_fen(uci_board, fen);
  eval_load_options(uci_board.side);
  eval_load_contempt(uci_board.side);
  if (bitbases_wanted) egbb_load(option_get("EGBB Path"), option_number("EGBB Cache") * 1048576);
}

bool apply_option(const char *text) {
  const char *equals = std::strchr(text, '=');
  if (equals == nullptr) return false;
  std::string name(text, static_cast<std::size_t>(equals - text));
  if (!option_store(name.c_str(), equals + 1)) {
    std::fprintf(stderr, "quarvel-eval: no option \"%s\"\n", name.c_str());
    return false;
  }
  if (text_same_nocase(name.c_str(), "EGBB Path")) bitbases_wanted = true;
  return true;
}

int blend(int phase, const ScorePair &p) { return ((256 - phase) * p.opening + phase * p.endgame) / 256; }

void print_pair(const char *label, const ScorePair &p) { std::printf("%-22s %6d %6d\n", label, p.opening, p.endgame); }

void print_material(const MaterialEntry &m) {
  std::printf("material: signature %d flags %d%s%s%s phase %d\n", m.signature, m.flags,
              (m.flags & MAT_TRY_RECOGNISERS) ? " try-recognisers" : "",
              (m.flags & MAT_LONE_BISHOPS) ? " lone-bishops" : "", (m.flags & MAT_BITBASE) ? " bitbase" : "",
              m.phase);
  std::printf("          scale white %d black %d, side flags white %d black %d\n", m.scale[0], m.scale[1],
              m.side_flags[0], m.side_flags[1]);
  print_pair("material", {m.opening, m.endgame});
}

void print_pawns(const PawnEntry &p) {
  print_pair("pawn structure", {p.opening, p.endgame});
  std::printf("pawns: passed files white %02x black %02x, single file white %d black %d, second rank white %d black %d\n",
              p.passed_files[0], p.passed_files[1], p.single_file[0], p.single_file[1], p.second_rank[0],
              p.second_rank[1]);
  std::printf("       colour weights white %d %d black %d %d\n", p.colour_weight[0], p.colour_weight[1],
              p.colour_weight[2], p.colour_weight[3]);
}

void print_king(const char *name, const KingSafetyDetail &k) {
  if (!k.computed) {
    std::printf("king %s: not attacked (no queen and second piece against it)\n", name);
    return;
  }
  std::printf("king %s: shelter now %d best %d penalty %d, storm %d, extra %d, weight %d kinds %d count %d%s%s, attack on it %d\n",
              name, k.shelter_now, k.shelter_best, k.shelter_penalty, k.storm, k.extra, k.weight_sum, k.kinds,
              k.count, k.queen_attacks ? " queen-attacks" : "", k.queen_covers ? " queen-covers" : "", k.attack);
}

// The evaluation's steps one by one, for display.
void explain(const Board &board) {
  MaterialEntry m = material_probe(board);
  print_material(m);
  if (bitbases_loaded) {
    int answer = egbb_probe(board);
    if (answer == EGBB_NO_ANSWER) std::printf("bitbase: no answer\n");
    else std::printf("bitbase: %d\n", answer);
  }
  ScorePair pair{m.opening + board.pst_opening, m.endgame + board.pst_endgame};
  print_pair("piece squares", {board.pst_opening, board.pst_endgame});
  PawnEntry p = pawn_probe(board);
  print_pawns(p);
  pair.opening += p.opening;
  pair.endgame += p.endgame;
  int scale[2] = {m.scale[0], m.scale[1]};
  eval_recognise_draws(board, m, p, scale);
  std::printf("recognisers: scale white %d black %d\n", scale[0], scale[1]);
  int tempo = board.side == COLOUR_WHITE ? 1 : -1;
  pair.opening += 20 * tempo;
  pair.endgame += 10 * tempo;
  ScorePair passers{0, 0};
  if (eval_params.new_passer_eval) {
    passer_eval_new(board, p, passers);
  } else {
    passer_eval_standard(board, p, passers);
  }
  print_pair(eval_params.new_passer_eval ? "passed pawns (new)" : "passed pawns", passers);
  pair.opening += passers.opening;
  pair.endgame += passers.endgame;
  ScorePair pieces{0, 0};
  PieceTermsDetail detail;
  eval_piece_terms_detail(board, m, p, pieces, detail);
  print_pair("pieces white (raw)", detail.side[0]);
  print_pair("pieces black (raw)", detail.side[1]);
  print_king("white", detail.king[COLOUR_WHITE]);
  print_king("black", detail.king[COLOUR_BLACK]);
  std::printf("uncastled rooks %d\n", detail.uncastled_rooks);
  print_pair("pieces and kings", pieces);
  pair.opening += pieces.opening;
  pair.endgame += pieces.endgame;
  print_pair("total", pair);
  std::printf("blend %d (phase %d), draw value opening %d endgame %d\n", blend(m.phase, pair), m.phase,
              eval_params.draw_opening, eval_params.draw_endgame);
  std::printf("draw score %d\n", eval_draw_score(board));
}

// One timed run of at least a second; window (alpha, beta) and the lazy permission fixed.
void speed_run(const char *label, const Board *boards, int count, int alpha, int beta, int lazy) {
  long long calls = 0;
  long long checksum = 0;
  double start = my_wall_seconds();
  double elapsed = 0;
  while (elapsed < 1.0) {
    for (int round = 0; round < 10000; ++round) {
      for (int i = 0; i < count; ++i) checksum += eval_position(boards[i], alpha, beta, lazy);
    }
    calls += 10000LL * count;
    elapsed = my_wall_seconds() - start;
  }
  std::printf("speed (%s): %.0f evaluations per second (%lld calls, checksum %lld)\n", label, calls / elapsed, calls,
              checksum);
}

void speed_loop() {
  constexpr int COUNT = sizeof SPEED_FENS / sizeof SPEED_FENS[0];
  static Board boards[COUNT];
  for (int i = 0; i < COUNT; ++i) board_from_fen(boards[i], SPEED_FENS[i]);
  speed_run("full evaluation", boards, COUNT, -30000, 30000, 0);
  // A window far above every score: the lazy exit fires wherever it is allowed.
  speed_run("lazy exit where allowed", boards, COUNT, 5000, 5001, 1);
}

int help() {
  std::printf("usage: quarvel-eval [--option NAME=VALUE]... [--speed] [FEN]\n"
              "Prints the evaluation of FEN (default the start position) and its parts, White's view\n"
              "unless marked; the last line is the evaluation from the side to move's view. --option\n"
              "sets an engine option first (the bitbase library is loaded only when EGBB Path is\n"
              "given); --speed times the evaluation on a fixed set of positions instead.\n");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  startup_tables();
  const char *fen = START_FEN;
  bool speed = false;
  for (int i = 1; i < argc; ++i) {
    if (text_same(argv[i], "--help") || text_same(argv[i], "-h")) return help();
    if (text_same(argv[i], "--option") && i + 1 < argc) {
      if (!apply_option(argv[++i])) return 1;
    } else if (text_same(argv[i], "--speed")) {
      speed = true;
    } else {
      fen = argv[i];
    }
  }
  load_evaluation(fen);
  if (speed) {
    speed_loop();
    return 0;
  }
  Board board;
  board_from_fen(board, fen);
  std::printf("fen %s\n", fen);
  explain(board);
  std::printf("eval %d\n", eval_position(board, -30000, 30000, 0));
  return 0;
}
