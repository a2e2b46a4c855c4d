// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/tablebase.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/geometry.h"
#include "core/options.h"
#include "core/util.h"
#include "egdb/dtm_probe.h"
#include "egdb/dtz_probe.h"
#include "egdb/tb_complete.h"
#include "egdb/tb_files.h"
#include "egdb/tb_library.h"
#include "eval/eval.h"
#include "egdb/tables/file.h"

namespace {

constexpr int MEN_PER_SIDE_LIMIT = 4;
constexpr int CACHE_MEGABYTES_MIN = 1;
constexpr int CACHE_MEGABYTES_MAX = 512;
constexpr std::size_t MEGABYTE = 1048576;

// The component's kind numbers by 6-kind index: pawn 1 .. king 6.
constexpr int TABLE_KIND_OFFSET = 1;
constexpr int SLOTS_PER_KIND = 4;

// The piece codes counted for the table, in the component's order per colour.
constexpr int COUNTED_PIECES[10] = {
    PIECE_WHITE_PAWN, PIECE_WHITE_KNIGHT, PIECE_WHITE_BISHOP, PIECE_WHITE_ROOK, PIECE_WHITE_QUEEN,
    PIECE_BLACK_PAWN, PIECE_BLACK_KNIGHT, PIECE_BLACK_BISHOP, PIECE_BLACK_ROOK, PIECE_BLACK_QUEEN};

// The men's kinds of our own tables by 6-kind index: pawn .. king.
constexpr uint8_t OWN_KIND[6] = {BB_PAWN, BB_KNIGHT, BB_BISHOP, BB_ROOK, BB_QUEEN, BB_KING};

// A win certain under the fifty-move rule whose mate may not come within it:
// below the mate scores, above every evaluation (the bitbase wins included),
// the faster mate the higher.
constexpr int RULE_WIN_SCORE = 29500;
constexpr int RULE_WIN_SPAN = 1000;
constexpr int RULE_PLIES = 100;

int max_men = 0;
// Which of the two sets of tables hold any table.
bool own_tables = false;
// Whether distance-to-zeroing tables came with them.
bool zeroing_tables = false;
bool library_tables = false;
// What the last initialisation left out, until the interface has said it.
std::string left_out_note;

// Each kind owns four slots in a row: the second pawn goes to 1 * 4 + 1 = 5, the king to 6 * 4 =
// 24. A fifth man of a kind is dropped, as it would land in the slots of the next kind.
void put_man(const Board &board, int cell, int squares[32], int used[8]) {
  int kind = piece_kind6[board.cell[cell]] + TABLE_KIND_OFFSET;
  if (used[kind] < SLOTS_PER_KIND) squares[kind * SLOTS_PER_KIND + used[kind]++] = square_of_cell(cell);
}

// King and pieces in list order, then the pawns, each into its kind's next slot.
void fill_squares(const Board &board, int colour, int squares[32]) {
  int used[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 32; ++i) squares[i] = 0;
  for (int i = 0; i < board.officer_count[colour]; ++i) put_man(board, board.officer[colour][i], squares, used);
  for (int i = 0; i < board.pawn_count[colour]; ++i) put_man(board, board.pawn_cell[colour][i], squares, used);
}

void put_own_man(const Board &board, int cell, int colour, BbMen &men) {
  men.kind[men.count] = OWN_KIND[piece_kind6[board.cell[cell]]];
  men.colour[men.count] = static_cast<uint8_t>(colour);
  men.square[men.count++] = static_cast<uint8_t>(square_of_cell(cell));
}

// The score of a distance-to-mate code (plies to mate + 1, even for a win).
int score_of_code(const Board &board, int code) {
  if (code == 0) return eval_draw_score(board);
  return code % 2 == 0 ? 30001 - code : code - 30001;
}

// The fifty-move rule, where a distance-to-zeroing table holds the position: a
// win or loss only when its next zeroing move comes within the plies the clock
// leaves, otherwise the draw; its mate shown only when the mate itself comes
// within them, otherwise a win score below the mates. `code` is the distance-to-
// mate code, DTM_PROBE_NONE when it could not be read. False when the table
// cannot tell.
bool rule_score(const Board &board, const BbMen &men, int ep_square, int code, int &score) {
  int left = RULE_PLIES - board.halfmove_clock;
  // A draw, or a mate within the clock (whose zeroing move then comes sooner
  // still): the distance to mate says all, as without the rule's tables.
  if (code == 0 || (code != DTM_PROBE_NONE && code - 1 <= left)) return false;
  int zeroing = dtz_probe(men, board.side, ep_square);
  if (zeroing == DTZ_PROBE_NONE) return false;
  bool wins = dtz_code_wins(zeroing);
  if ((!wins && !dtz_code_loses(zeroing)) || dtz_plies(zeroing) > left) {
    score = eval_draw_score(board);
    return true;
  }
  // Certain, but its mate may come after the clock's end.
  bool known = code != DTM_PROBE_NONE && (code % 2 == 0) == wins;
  int plies = known ? code - 1 : dtz_plies(zeroing);
  int worth = RULE_WIN_SCORE - (plies < RULE_WIN_SPAN ? plies : RULE_WIN_SPAN);
  score = wins ? worth : -worth;
  return true;
}

// The answer of our own tables, which take the place of the library's wherever
// they hold the material: false when they have no table for it or cannot read
// the position's block.
bool probe_own_tables(const Board &board, const int counts[10], int &score) {
  if (!own_tables || dtm_probe_find_table(counts) == 0) return false;
  BbMen men;
  men.count = 0;
  for (int colour = COLOUR_WHITE; colour <= COLOUR_BLACK; ++colour) {
    for (int i = 0; i < board.officer_count[colour]; ++i) put_own_man(board, board.officer[colour][i], colour, men);
    for (int i = 0; i < board.pawn_count[colour]; ++i) put_own_man(board, board.pawn_cell[colour][i], colour, men);
  }
  int ep_square = board.ep_target != 0 ? square_of_cell(board.ep_target) : DTM_PROBE_NO_EP;
  int code = dtm_probe(men, board.side, ep_square);
  if (zeroing_tables && rule_score(board, men, ep_square, code, score)) return true;
  if (code == DTM_PROBE_NONE) return false;
  score = score_of_code(board, code);
  return true;
}

// Values count in moves, scores in plies, hence the factor 2. A win of 32766 gives 65532 - 35533 =
// 29999, mate in one ply; 32765 gives 29997, mate in three. A loss of -32766 gives -30000, already
// mated, and -32765 gives -29998.
int score_of_value(const Board &board, int value) {
  if (value > 0) return 2 * value - 35533;
  if (value < 0) return 2 * value + 35532;
  return eval_draw_score(board);
}

}  // namespace

void tb_init() {
  max_men = 0;
  const char *paths = option_get("NalimovPath");
  tb_library_initialise(paths);
  dtm_probe_reset();
  dtz_probe_reset();
  for (const std::string &directory : tb_files_directories(paths)) dtm_probe_add_directory(directory.c_str());
  left_out_note = tb_complete_prune();
  int library_men = tb_library_max_men();
  int own_men = dtm_probe_max_men();
  own_tables = own_men > 0;
  // The fifty-move rule's tables count only beside distance-to-mate tables.
  if (own_tables)
    for (const std::string &directory : tb_files_directories(paths)) dtz_probe_add_directory(directory.c_str());
  zeroing_tables = dtz_probe_count() > 0;
  library_tables = library_men > 0;
  max_men = own_men > library_men ? own_men : library_men;
}

void tb_cache_alloc() {
  if (max_men <= 0) return;
  int megabytes = option_number("NalimovCache");
  if (megabytes < CACHE_MEGABYTES_MIN) megabytes = CACHE_MEGABYTES_MIN;
  if (megabytes > CACHE_MEGABYTES_MAX) megabytes = CACHE_MEGABYTES_MAX;
  std::size_t bytes = static_cast<std::size_t>(megabytes) * MEGABYTE;
  // With both sets the megabytes are shared, so that together they stay within them.
  std::size_t own_bytes = !own_tables ? 0 : library_tables ? bytes / 2 : bytes;
  // The distance-to-zeroing tables take a quarter of the own tables' share (they
  // are read only where the mate may come after the clock's end; with half, the
  // distance-to-mate tables' blocks of a 5-man search no longer fit); with too
  // little for two caches they go without one and answer nothing.
  std::size_t zeroing_bytes = zeroing_tables ? own_bytes / 4 : 0;
  dtz_probe_drop_cache();
  if (zeroing_bytes > 0 && !dtz_probe_set_cache(zeroing_bytes)) zeroing_bytes = 0;
  if ((own_tables && !dtm_probe_set_cache(own_bytes - zeroing_bytes)) ||
      (library_tables && !tb_library_set_cache(bytes - own_bytes)))
    my_error_exit("tb_cache_alloc(): FTbSetCacheSize() failed\n");
}

void tb_cache_free() {
  tb_library_drop_cache();
  dtm_probe_drop_cache();
  dtz_probe_drop_cache();
}

int tb_max_men() { return max_men; }

std::string tb_take_note() {
  std::string note;
  note.swap(left_out_note);
  return note;
}

bool tb_probe(const Board &board, int &score) {
  int white_men = board.officer_count[COLOUR_WHITE] + board.pawn_count[COLOUR_WHITE];
  int black_men = board.officer_count[COLOUR_BLACK] + board.pawn_count[COLOUR_BLACK];
  if (white_men > MEN_PER_SIDE_LIMIT || black_men > MEN_PER_SIDE_LIMIT || white_men + black_men > max_men)
    return false;
  // The tables hold positions without castling rights; with a right left the
  // distance they give could be wrong.
  if (board.castle_rights != 0) return false;
  int counts[10];
  for (int i = 0; i < 10; ++i) counts[i] = board.kind_count[piece_kind12[COUNTED_PIECES[i]]];
  if (probe_own_tables(board, counts, score)) return true;
  if (!library_tables) return false;
  int table = tb_library_find_table(counts);
  if (table == 0) return false;
  int exchanged = table < 0 ? 1 : 0;
  if (exchanged) table = -table;
  int side = board.side ^ exchanged;
  if (!tb_library_registered(table, side)) return false;
  int squares[2][32];
  fill_squares(board, COLOUR_WHITE, squares[COLOUR_WHITE]);
  fill_squares(board, COLOUR_BLACK, squares[COLOUR_BLACK]);
  int ep_square = board.ep_target != 0 ? square_of_cell(board.ep_target) : TB_LIBRARY_NO_EP;
  uint64_t index = tb_library_index(table, squares[exchanged], squares[exchanged ^ 1], ep_square, exchanged);
  int value = tb_library_probe(table, side, index);
  if (value == TB_LIBRARY_NO_VALUE) return false;
  score = score_of_value(board, value);
  return true;
}
