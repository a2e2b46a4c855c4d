// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/uci.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "board/board.h"
#include "board/geometry.h"
#include "board/keys.h"
#include "book/book.h"
#include "core/options.h"
#include "core/send.h"
#include "core/util.h"
#include "egdb/bitbase.h"
#include "egdb/tablebase.h"
#include "egdb/tb_files.h"
#include "eval/eval_cache.h"
#include "eval/eval_params.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "search/output.h"
#include "search/search.h"
#include "search/tt.h"
#include "uci/poll.h"
#include "uci/position.h"

const char *const ENGINE_NAME = "Quarvel 2.3.3f Test Beta";
const char *const ENGINE_AUTHOR = "Odric Vantelle, France";

namespace {

// Set once uci_initialise has completed; option reactions wait for it.
bool engine_initialised = false;

// The options read by the loaders that run outside a search, by loader: a change
// of any of them runs its loader again, so that it takes effect at once.
constexpr const char *PAWN_LOADER_OPTIONS[] = {
    "Pawn Structure", "New Passed Pawn Eval", "Pawn Duo", "Pawn Duo Weight", "Pawn Duo Weight (Endgame)",
    "Pawn Duo File a+b or g+h", "Pawn Duo File b+c or f+g", "Pawn Duo File c+d or e+f", "Pawn Duo File d+e",
    "Pawn Duo File a+b or g+h (Endgame)", "Pawn Duo File b+c or f+g (Endgame)",
    "Pawn Duo File c+d or e+f (Endgame)", "Pawn Duo File d+e (Endgame)", "Pawn Duo Rank 2", "Pawn Duo Rank 3",
    "Pawn Duo Rank 4", "Pawn Duo Rank 5", "Pawn Duo Rank 6", "Pawn Duo Rank 7"};
constexpr const char *MATERIAL_LOADER_OPTIONS[] = {
    "Material", "Pawn Opening", "Pawn Endgame", "Knight Value", "Bishop Value", "Rook Value", "Queen Value",
    "BISHOP PAIR VS NO MINORS", "Use piece combos", "QB WORSE THAN QN PENALTY", "RB BETTER THAN RN BONUS",
    "QRB BETTER THAN QRN BONUS", "B BETTER THAN N BONUS", "Two Rook Penalty", "Two Knight Penalty",
    "Use Pieces over queen bonus", "Pieces over queen bonus", "Rook over Knight endgame bonus",
    "Piece Pawn Score Adjustment"};
constexpr const char *PSQ_LOADER_OPTIONS[] = {"Piece Activity", "King Safety", "Pawn Structure",
                                              "King Center Endgame"};
constexpr const char *BITBASE_OPTIONS[] = {"EGBB Path", "EGBB Cache"};
// Search options whose change makes the stored results of the table stale.
constexpr const char *SEARCH_WIPING_OPTIONS[] = {"NalimovPath", "NullMove Pruning", "NullMove Reduction",
                                                 "Verification Search", "Verification Reduction",
                                                 "Passed Pawns", "Contempt Factor"};

template <std::size_t N>
bool option_among(const char *name, const char *const (&names)[N]) {
  for (const char *option : names)
    if (text_same_nocase(name, option)) return true;
  return false;
}

// The values the bitbase library was last loaded with: setting them again
// (as some interfaces do before every game) loads nothing and prints nothing.
std::string bitbase_path_loaded;
int bitbase_cache_loaded = 0;

// Read within 16..512, so that the size in bytes fits an int.
void load_bitbases() {
  bitbase_path_loaded = option_get("EGBB Path");
  bitbase_cache_loaded = option_number_in_range("EGBB Cache");
  egbb_load(bitbase_path_loaded.c_str(), bitbase_cache_loaded * 1048576);
}

// Loads the library again from changed values; the material entries, the
// evaluations and the search results kept so far were made with the old
// library, or without one.
void reload_bitbases() {
  if (bitbase_path_loaded == option_get("EGBB Path") && bitbase_cache_loaded == option_number_in_range("EGBB Cache"))
    return;
  load_bitbases();
  material_table_clear();
  eval_cache_forget();
  if (trans_table.stores != 0) tt_wipe();
}

void print_banner() {
  std::printf("%s\n", ENGINE_NAME);
  std::printf("Lead Programmer: Odric Vantelle\n");
  std::printf("Co-Programmer:\t Teodar Holsk\n");
  std::printf("Beta test team:\t Maren Oskvist\n");
  std::printf("\t\t Juhani Castell\n");
  std::printf("\t\t Ilse Brandvik\n");
  std::printf("\t\t Tomas Ferreyra\n");
  std::printf("\t\t Ada Lindqvist\n");
  std::printf("Compiled by:\t Quarvel developers\n");
}

// Commands that change the position, options, tables or book wait until no
// search runs and no best move is owed.
bool engine_busy() { return uci_state.search_running || uci_state.bestmove_pending; }

void command_go(const char *line) {
  if (engine_busy()) return;
  uci_ensure_initialised();
  parse_go(line);
}

void command_isready(const char *) {
  if (!uci_state.engine_ready && !engine_busy()) {
    uci_state.engine_ready = true;
    uci_initialise();
  }
  // Said where a GUI that has just set the path reads: before it is told ready.
  std::string note = tb_take_note();
  if (!note.empty()) uci_send("info string %s", note.c_str());
  uci_send("readyok");
}

// Releases a best move that waits for stop or ponderhit.
void release_bestmove() {
  if (!uci_state.bestmove_pending) return;
  uci_send_bestmove(uci_board);
  uci_state.bestmove_pending = false;
}

void command_ponderhit(const char *) {
  if (uci_state.search_running) {
    search_limits.hold = false;
    uci_state.hold_bestmove = false;
  } else {
    release_bestmove();
  }
}

void command_position(const char *line) {
  if (engine_busy()) return;
  uci_ensure_initialised();
  uci_position(line);
}

void command_quit(const char *) { std::exit(0); }

void command_setoption(const char *line) {
  if (engine_busy()) return;
  uci_setoption(line);
}

void command_stop(const char *) {
  if (uci_state.search_running) {
    search_control.stop_requested = true;
    uci_state.hold_bestmove = false;
  } else {
    release_bestmove();
  }
}

void command_uci(const char *) {
  uci_send("id name %s", ENGINE_NAME);
  uci_send("id author %s", ENGINE_AUTHOR);
  option_print_all();
  uci_send("uciok");
}

void command_ucinewgame(const char *) {
  if (engine_busy() || !uci_state.engine_ready) return;
  tt_wipe();
}

void command_debug(const char *) {}

enum CommandTest { TEST_PREFIX, TEST_EXACT };

struct CommandRow {
  CommandTest test;
  const char *text;
  void (*action)(const char *line);
};

// Tested in this order; the first row that matches decides. A prefix row
// includes its blank, so a bare "go" or "position" matches nothing.
constexpr CommandRow COMMAND_TABLE[] = {
    {TEST_PREFIX, "debug ", command_debug},
    {TEST_PREFIX, "go ", command_go},
    {TEST_EXACT, "isready", command_isready},
    {TEST_EXACT, "ponderhit", command_ponderhit},
    {TEST_PREFIX, "position ", command_position},
    {TEST_EXACT, "quit", command_quit},
    {TEST_PREFIX, "setoption ", command_setoption},
    {TEST_EXACT, "stop", command_stop},
    {TEST_EXACT, "uci", command_uci},
    {TEST_EXACT, "ucinewgame", command_ucinewgame},
};

bool row_matches(const CommandRow &row, const char *line) {
  return row.test == TEST_PREFIX ? text_begins(line, row.text) : text_same(line, row.text);
}

}  // namespace

void uci_main() {
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  print_banner();
  // The tables folders of this user's engines that were killed or stopped with
  // the machine go now; a running engine's folder stays.
  tb_files_remove_stale_folders();
  startup_tables();
  uci_loop();
}

void startup_tables() {
  uci_state.engine_ready = false;
  engine_initialised = false;
  option_defaults();
  square_tables_init();
  piece_tables_init();
  line_tables_init();
  eval_load_contempt(uci_board.side);
  distance_table_init();
  attack_tables_init();
  castle_keys_init();
  tt_setup();
  book_close();
}

void uci_loop() {
  search_reset_state();
  uci_state = UciState{};
  board_from_fen(uci_board, OPENING_FEN);
  for (;;) uci_command();
}

void uci_dispatch_pending() {
  while (!search_control.stop_requested && stdin_has_input()) uci_command();
}

void uci_command() {
  char line[LINE_BUFFER_SIZE];
  uci_read_line(line);
  for (const CommandRow &row : COMMAND_TABLE) {
    if (row_matches(row, line)) {
      row.action(line);
      return;
    }
  }
}


void uci_ensure_initialised() {
  if (uci_state.engine_ready) return;
  uci_state.engine_ready = true;
  uci_initialise();
}

void uci_initialise() {
  if (engine_initialised) return;
  tb_init();
  tb_cache_alloc();
  tt_create();
  eval_load_pawn_options();
  pawn_table_alloc();
  eval_load_material_options();
  material_table_alloc();
  psq_build();
  board_psq_refresh(uci_board);
  eval_load_options(uci_board.side);
  book_open(option_get("BookFile"));
  load_bitbases();
  engine_initialised = true;
}

void uci_option_changed(const char *name) {
  if (!engine_initialised) return;
  if (text_same_nocase(name, "NalimovPath")) {
    tb_cache_free();
    tb_init();
    tb_cache_alloc();
  }
  if (text_same_nocase(name, "NalimovCache")) {
    tb_cache_free();
    tb_cache_alloc();
  }
  if (text_same_nocase(name, "Hash") && option_number("Hash") >= 4) {
    tt_destroy();
    tt_create();
  }
  const bool pawns = option_among(name, PAWN_LOADER_OPTIONS);
  const bool material = option_among(name, MATERIAL_LOADER_OPTIONS);
  const bool psq = option_among(name, PSQ_LOADER_OPTIONS);
  const bool bitbases = option_among(name, BITBASE_OPTIONS);
  if ((option_among(name, SEARCH_WIPING_OPTIONS) || pawns || material || psq) && trans_table.stores != 0)
    tt_wipe();
  if (pawns) {
    eval_load_pawn_options();
    pawn_table_alloc();
  }
  if (material) {
    eval_load_material_options();
    material_table_alloc();
  }
  if (psq) {
    psq_build();
    board_psq_refresh(uci_board);
  }
  if (text_same_nocase(name, "BookFile")) {
    book_close();
    book_open(option_get("BookFile"));
  }
  if (bitbases) reload_bitbases();
}

