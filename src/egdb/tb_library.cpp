// SPDX-License-Identifier: GPL-3.0-or-later
// The one file that talks to the system's tablebase library (its names are
// global and unprefixed, so its header goes nowhere else).
#include "egdb/tb_library.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "egdb/tb_files.h"

#include <gtb-probe.h>

namespace {

constexpr int TABLE_LIMIT = 512;
constexpr const char *FILE_SUFFIX = ".gtb.cp4";
constexpr int KIND_PAWN = 1;
constexpr int KIND_QUEEN = 5;
constexpr int KIND_KING = 6;
constexpr int SQUARE_BITS = 6;
constexpr int EP_BITS = 7;
constexpr std::size_t SAMPLE_CACHE_BYTES = 1 << 20;
constexpr int CHILD_UNTESTED = 2;

// Piece letters of a table name, strongest first, and their kinds.
constexpr const char *NAME_LETTERS = "qrbnp";
constexpr int LETTER_KIND[5] = {5, 4, 3, 2, 1};

// counts[side * 5 + kind - 1]: side 0 is the side the table name lists first.
struct TableEntry {
  char name[16];
  int counts[10];
  int men;
  int key;
};

static_assert(TABLE_LIMIT <= TB_FILES_LIMIT);

TableEntry tables[TABLE_LIMIT];
int table_count = 0;
const char **library_paths = nullptr;
// The library sees only the private folder of the tables registered: the one
// in use, and the next one while it is filled.
TbFolder folders[2];
int folder_in_use = 0;
bool library_started = false;
bool cache_up = false;

// "k" + pieces of one side + "k" + pieces of the other, strongest first.
std::string table_name(const int *first_counts, const int *second_counts) {
  std::string name;
  for (const int *counts : {first_counts, second_counts}) {
    name += 'k';
    for (int letter = 0; letter < 5; ++letter)
      name.append(static_cast<std::size_t>(counts[LETTER_KIND[letter] - 1]), NAME_LETTERS[letter]);
  }
  return name;
}

// The ten counts as one number, the first side's in the low bits.
int material_key(const int *first_counts, const int *second_counts) {
  int key = 0;
  for (int i = 4; i >= 0; --i) key = key * 8 + (second_counts[i] & 7);
  for (int i = 4; i >= 0; --i) key = key * 8 + (first_counts[i] & 7);
  return key;
}

// Reads the material of a table file name; false for any name the library would
// not write (wrong suffix, unknown letters, pieces out of order, too many men).
bool parse_table_name(const char *file_name, TableEntry &entry) {
  std::size_t length = std::strlen(file_name);
  std::size_t suffix = std::strlen(FILE_SUFFIX);
  if (length <= suffix || std::strcmp(file_name + length - suffix, FILE_SUFFIX) != 0) return false;
  std::string stem(file_name, length - suffix);
  if (stem.size() < 3 || stem.size() > TB_LIBRARY_MAX_MEN || stem[0] != 'k') return false;
  std::memset(&entry, 0, sizeof entry);
  int side = 0;
  for (std::size_t i = 1; i < stem.size(); ++i) {
    if (stem[i] == 'k') {
      if (++side > 1) return false;
      continue;
    }
    const char *letter = std::strchr(NAME_LETTERS, stem[i]);
    if (letter == nullptr) return false;
    ++entry.counts[side * 5 + LETTER_KIND[letter - NAME_LETTERS] - 1];
  }
  if (side != 1 || table_name(entry.counts, entry.counts + 5) != stem) return false;
  std::snprintf(entry.name, sizeof entry.name, "%s", stem.c_str());
  entry.men = static_cast<int>(stem.size());
  entry.key = material_key(entry.counts, entry.counts + 5);
  return true;
}

bool table_known(const char *name) {
  for (int i = 0; i < table_count; ++i)
    if (std::strcmp(tables[i].name, name) == 0) return true;
  return false;
}

// Registers the tables of one directory that no earlier directory gave, each
// linked into the folder when its file may be handed to the library.
void register_directory(const std::string &directory, TbFolder &folder) {
  DIR *listing = opendir(directory.c_str());
  if (listing == nullptr) return;
  while (dirent *item = readdir(listing)) {
    TableEntry entry;
    if (table_count == TABLE_LIMIT || !parse_table_name(item->d_name, entry) || table_known(entry.name)) continue;
    std::string file = directory + "/" + item->d_name;
    int fd = tb_files_open_table(file);
    if (fd >= 0 && tb_files_folder_add(folder, item->d_name, fd, file)) tables[table_count++] = entry;
  }
  closedir(listing);
}

// The library may report on its start; that report must stay off the interface's
// channel, so standard output points at standard error meanwhile.
void start_library(const char **paths) {
  std::fflush(stdout);
  int saved_output = dup(STDOUT_FILENO);
  if (saved_output >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
  if (library_started)
    tb_restart(0, tb_CP4, paths);
  else
    tb_init(0, tb_CP4, paths);
  std::fflush(stdout);
  if (saved_output >= 0) {
    dup2(saved_output, STDOUT_FILENO);
    close(saved_output);
  }
  library_started = true;
}

void stop_library() {
  if (library_started) tb_done();
  library_started = false;
}

const TableEntry *table_of(int table) {
  return table >= 1 && table <= table_count ? &tables[table - 1] : nullptr;
}

// Appends the men of one side, king first, to the library's square and piece lists.
void decode_side(const int *counts, uint64_t &index, unsigned *squares, unsigned char *pieces) {
  int used = 0;
  auto take = [&](int kind) {
    squares[used] = static_cast<unsigned>(index & 63);
    pieces[used] = static_cast<unsigned char>(kind);
    index >>= SQUARE_BITS;
    ++used;
  };
  take(KIND_KING);
  for (int kind = KIND_QUEEN; kind >= KIND_PAWN; --kind)
    for (int k = 0; k < counts[kind - 1]; ++k) take(kind);
  squares[used] = tb_NOSQUARE;
  pieces[used] = tb_NOPIECE;
}


// A position of the table's material, legal with the first side to move: the
// first side's king on a1 and pieces on c2, d2, e2; the other king on h8 and its
// pieces on b7, c7, d7.
bool probe_sample(const TableEntry &entry) {
  constexpr int KING_SQUARE[2] = {0, 63};
  constexpr int PIECE_SQUARES[2][3] = {{10, 11, 12}, {49, 50, 51}};
  unsigned squares[2][TB_LIBRARY_MAX_MEN + 1];
  unsigned char pieces[2][TB_LIBRARY_MAX_MEN + 1];
  for (int side = 0; side < 2; ++side) {
    int used = 0;
    squares[side][used] = KING_SQUARE[side];
    pieces[side][used++] = KIND_KING;
    for (int kind = KIND_QUEEN; kind >= KIND_PAWN; --kind)
      for (int k = 0; k < entry.counts[side * 5 + kind - 1] && used <= 3; ++k) {
        squares[side][used] = PIECE_SQUARES[side][used - 1];
        pieces[side][used++] = static_cast<unsigned char>(kind);
      }
    squares[side][used] = tb_NOSQUARE;
    pieces[side][used] = tb_NOPIECE;
  }
  unsigned info = tb_UNKNOWN;
  unsigned plies = 0;
  return tb_probe_hard(tb_WHITE_TO_MOVE, tb_NOSQUARE, tb_NOCASTLE, squares[0], squares[1], pieces[0], pieces[1],
                       &info, &plies) != 0;
}

// Probes tables first .. table_count - 1 in a child process, telling the parent
// the number of each table that answered; returns the first one that did not
// (table_count when all did).
int first_failing_table(int first) {
  int channel[2];
  if (pipe(channel) != 0) return table_count;
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t child = fork();
  if (child < 0) {
    close(channel[0]);
    close(channel[1]);
    return table_count;
  }
  if (child == 0) {
    // Whatever a crash would print stays out of the engine's channels.
    close(channel[0]);
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
    }
    if (!tbcache_init(SAMPLE_CACHE_BYTES, 0)) _exit(CHILD_UNTESTED);
    for (int i = first; i < table_count; ++i) {
      if (!probe_sample(tables[i])) break;
      if (write(channel[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) break;
    }
    _exit(0);
  }
  close(channel[1]);
  int answered = first - 1;
  int number = 0;
  while (read(channel[0], &number, sizeof number) == static_cast<ssize_t>(sizeof number)) answered = number;
  close(channel[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child that could not even start probing says nothing about the tables.
  if (WIFEXITED(status) && WEXITSTATUS(status) == CHILD_UNTESTED) return table_count;
  return answered + 1;
}

// A damaged table file can bring the library down on its first probe, so every
// table is tried once in a throw-away process; tables that crash it or cannot
// answer are forgotten.
void drop_damaged_tables() {
  bool damaged[TABLE_LIMIT] = {};
  for (int first = 0; first < table_count;) {
    int failing = first_failing_table(first);
    if (failing >= table_count) break;
    damaged[failing] = true;
    first = failing + 1;
  }
  int kept = 0;
  for (int i = 0; i < table_count; ++i)
    if (!damaged[i]) tables[kept++] = tables[i];
  table_count = kept;
}

void remove_folders() {
  for (TbFolder &folder : folders) tb_files_folder_remove(folder);
}

}  // namespace

int tb_library_initialise(const char *paths) {
  static bool removal_planned = false;
  if (!removal_planned) removal_planned = std::atexit(remove_folders) == 0;
  tb_library_drop_cache();
  table_count = 0;
  std::vector<std::string> directories = tb_files_directories(paths);
  TbFolder &folder = folders[1 - folder_in_use];
  const char **new_paths = nullptr;
  if (!directories.empty() && tb_files_folder_create(folder)) {
    for (const std::string &directory : directories) register_directory(directory, folder);
    if (table_count > 0) new_paths = tbpaths_add(tbpaths_init(), folder.path);
  }
  if (new_paths != nullptr) {
    start_library(new_paths);
    drop_damaged_tables();
  }
  if (table_count == 0 || new_paths == nullptr) {
    stop_library();
    if (new_paths != nullptr) tbpaths_done(new_paths);
    new_paths = nullptr;
    table_count = 0;
    tb_files_folder_remove(folder);
  }
  // The library reads the old list and folder until it restarts with the new ones.
  if (library_paths != nullptr) tbpaths_done(library_paths);
  library_paths = new_paths;
  tb_files_folder_remove(folders[folder_in_use]);
  folder_in_use = 1 - folder_in_use;
  int max_men = 0;
  for (int i = 0; i < table_count; ++i)
    if (tables[i].men > max_men) max_men = tables[i].men;
  return max_men;
}

bool tb_library_set_cache(std::size_t bytes) {
  tb_library_drop_cache();
  if (!library_started || bytes == 0) return false;
  // Every byte goes to the distance-to-mate cache: probes always want the distance.
  bool up = tbcache_init(bytes, 0) != 0;
  // The library reports success even when it could not take the memory; only
  // asking it afterwards tells whether a cache is really there.
  if (up && !tbcache_is_on()) {
    tbcache_done();
    up = false;
  }
  cache_up = up;
  return cache_up;
}

void tb_library_drop_cache() {
  if (cache_up) tbcache_done();
  cache_up = false;
}

int tb_library_find_table(const int counts[10]) {
  for (int i = 0; i < 10; ++i)
    if (counts[i] < 0 || counts[i] > 7) return 0;
  int direct = material_key(counts, counts + 5);
  int exchanged = material_key(counts + 5, counts);
  for (int i = 0; i < table_count; ++i)
    if (tables[i].key == direct) return i + 1;
  for (int i = 0; i < table_count; ++i)
    if (tables[i].key == exchanged) return -(i + 1);
  return 0;
}

// A probe without a cache, or with a bad side, would disable the table inside
// the library until it restarts, so neither is ever let through.
bool tb_library_registered(int table, int side) {
  return table_of(table) != nullptr && (side == 0 || side == 1) && library_started && cache_up;
}

uint64_t tb_library_index(int table, const int *first_squares, const int *second_squares,
                          int ep_square, int exchanged) {
  const TableEntry *entry = table_of(table);
  if (entry == nullptr) return 0;
  // With the colours exchanged the first side plays up the board in the table:
  // every square is mirrored top to bottom.
  int flip = exchanged ? 56 : 0;
  uint64_t index = 0;
  int shift = 0;
  auto put = [&](int square) {
    index |= static_cast<uint64_t>((square ^ flip) & 63) << shift;
    shift += SQUARE_BITS;
  };
  const int *sides[2] = {first_squares, second_squares};
  for (int side = 0; side < 2; ++side) {
    put(sides[side][KIND_KING * 4]);
    for (int kind = KIND_QUEEN; kind >= KIND_PAWN; --kind)
      for (int k = 0; k < entry->counts[side * 5 + kind - 1]; ++k) put(sides[side][kind * 4 + k]);
  }
  int ep = ep_square >= 0 && ep_square < 64 ? ep_square ^ flip : TB_LIBRARY_NO_EP;
  index |= static_cast<uint64_t>(ep) << shift;
  static_assert(TB_LIBRARY_MAX_MEN * SQUARE_BITS + EP_BITS <= 64);
  return index;
}

int tb_library_probe(int table, int side, uint64_t index) {
  if (!tb_library_registered(table, side)) return TB_LIBRARY_NO_VALUE;
  const TableEntry *entry = table_of(table);
  unsigned white_squares[TB_LIBRARY_MAX_MEN + 1];
  unsigned black_squares[TB_LIBRARY_MAX_MEN + 1];
  unsigned char white_pieces[TB_LIBRARY_MAX_MEN + 1];
  unsigned char black_pieces[TB_LIBRARY_MAX_MEN + 1];
  decode_side(entry->counts, index, white_squares, white_pieces);
  decode_side(entry->counts + 5, index, black_squares, black_pieces);
  unsigned ep = static_cast<unsigned>(index & 127);
  if (ep >= 64) ep = tb_NOSQUARE;
  unsigned info = tb_UNKNOWN;
  unsigned plies = 0;
  int ok = tb_probe_hard(static_cast<unsigned>(side), ep, tb_NOCASTLE, white_squares, black_squares,
                         white_pieces, black_pieces, &info, &plies);
  if (!ok) return TB_LIBRARY_NO_VALUE;
  int p = static_cast<int>(plies);
  unsigned mover_wins = side == 0 ? tb_WMATE : tb_BMATE;
  unsigned mover_loses = side == 0 ? tb_BMATE : tb_WMATE;
  if (info == tb_DRAW) return 0;
  if (info == mover_wins) return 32767 - (p + 1) / 2;
  if (info == mover_loses) return p / 2 - 32766;
  return TB_LIBRARY_NO_VALUE;
}

int tb_library_table_count() { return table_count; }

void tb_library_table_material(int table, int counts[10]) {
  const TableEntry *entry = table_of(table);
  for (int i = 0; i < 10; ++i) counts[i] = entry != nullptr ? entry->counts[i] : 0;
}

const char *tb_library_table_name(int table) {
  const TableEntry *entry = table_of(table);
  return entry != nullptr ? entry->name : "";
}

void tb_library_keep(const bool *keep) {
  int kept = 0;
  for (int i = 0; i < table_count; ++i)
    if (keep[i]) tables[kept++] = tables[i];
  table_count = kept;
}

int tb_library_max_men() {
  int max_men = 0;
  for (int i = 0; i < table_count; ++i)
    if (tables[i].men > max_men) max_men = tables[i].men;
  return max_men;
}
