// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the endgame databases: the bitbase library's start-up and probes, and
// tablebase probes through the component.
//
//   quarvel-egdb-bench [tablebase directory] [bitbase library directory]
//
// When the bitbase directory holds bitbase files, the engine's own probe is timed
// on positions of ten 4-man endings among them, and on 5-man positions with the
// blocks in the library's cache (warm) and not (cold). Distance-to-mate tables
// (.qdtm) in that directory are timed the same way through their reader, and
// distance-to-zeroing tables (.qdtz) beside them through theirs.
#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "core/options.h"
#include "egdb/bitbase.h"
#include "egdb/dtm_probe.h"
#include "egdb/dtz_probe.h"
#include "egdb/tables/ending.h"
#include "egdb/tables/file.h"
#include "egdb/tablebase.h"
#include "egdb/tb_library.h"
#include "uci/uci.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The processor time this thread has had: on a busy machine it tells the probe's
// own speed apart from the time spent waiting for a core.
double thread_seconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

constexpr int PROBES = 2000000;

constexpr const char *USAGE =
    "usage: quarvel-egdb-bench [TABLEBASE-DIR [BITBASE-DIR]]\n"
    "Times tablebase probes (default /usr/share/gaviotatb/gtb4), the bitbase library's load and\n"
    "probes, and the engine's bitbase probes on 4-man and 5-man endings from the files in\n"
    "BITBASE-DIR (default .), the 5-man ones warm (blocks in the cache) and cold, and the\n"
    "distance-to-mate tables there (5-man .qdtm files) the same way, and warm through the\n"
    "engine's tablebase probe with NalimovPath at BITBASE-DIR.\n";

// Random KQK, KRK and KPK positions (legal or not: the library sorts them out).
void bench_tablebases(const char *directory) {
  int max_men = tb_library_initialise(directory);
  if (max_men == 0 || !tb_library_set_cache(16u << 20)) {
    std::printf("tablebases: none found in %s\n", directory);
    return;
  }
  const int material[3][10] = {{0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
                               {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  const int kind[3] = {5, 4, 1};
  int tables[3];
  for (int i = 0; i < 3; ++i) tables[i] = tb_library_find_table(material[i]);
  std::mt19937 random(1);
  int64_t answered = 0;
  auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < PROBES; ++n) {
    int which = n % 3;
    if (tables[which] <= 0) continue;
    int first[32] = {};
    int second[32] = {};
    first[24] = static_cast<int>(random() & 63);
    first[kind[which] * 4] = static_cast<int>(8 + random() % 48);
    second[24] = static_cast<int>(random() & 63);
    uint64_t index = tb_library_index(tables[which], first, second, TB_LIBRARY_NO_EP, 0);
    answered += tb_library_probe(tables[which], n & 1, index) != TB_LIBRARY_NO_VALUE;
  }
  double elapsed = seconds_since(start);
  std::printf("tablebases: %d probes (%lld answered) in %.3f s: %.0f probes/s\n", PROBES,
              static_cast<long long>(answered), elapsed, PROBES / elapsed);
}

// FEN text of men (FEN letters) on squares.
void men_fen(const char *men, const int *squares, int count, int side, char *fen) {
  char cells[64] = {};
  for (int i = 0; i < count; ++i) cells[squares[i]] = men[i];
  int length = 0;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      char c = cells[rank * 8 + file];
      if (c == 0) {
        ++empty;
        continue;
      }
      if (empty > 0) fen[length++] = static_cast<char>('0' + empty);
      empty = 0;
      fen[length++] = c;
    }
    if (empty > 0) fen[length++] = static_cast<char>('0' + empty);
    if (rank > 0) fen[length++] = '/';
  }
  std::snprintf(fen + length, 16, side == 0 ? " w - - 0 1" : " b - - 0 1");
}

// The engine's probe on whole boards: KQK, KRK and KPK positions with Black to
// move, the man anywhere on ranks 2 to 7 (some of them in check, none illegal).
void bench_engine_probe(const char *directory) {
  option_store("NalimovPath", directory);
  tb_cache_free();
  tb_init();
  tb_cache_alloc();
  if (tb_max_men() == 0) return;
  static Board boards[3][48];
  const char men[3] = {'Q', 'R', 'P'};
  char fen[96];
  for (int kind = 0; kind < 3; ++kind)
    for (int square = 8; square < 56; ++square) {
      const char kings_and_man[3] = {'K', 'k', men[kind]};
      const int squares[3] = {0, 63, square};
      men_fen(kings_and_man, squares, 3, 1, fen);
      board_from_fen(boards[kind][square - 8], fen);
    }
  int64_t answered = 0;
  auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < PROBES; ++n) {
    int score = 0;
    answered += tb_probe(boards[n % 3][(n / 3) % 48], score);
  }
  double elapsed = seconds_since(start);
  std::printf("tb_probe: %d probes (%lld answered) in %.3f s: %.0f probes/s\n", PROBES,
              static_cast<long long>(answered), elapsed, PROBES / elapsed);
}

void bench_bitbases(const char *directory) {
  std::string file = std::string(directory) + "/egbbso64.so";
  void *library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::printf("bitbases: cannot load %s\n", file.c_str());
    return;
  }
  using Load = void (*)(char *, int, int);
  using Probe = int (*)(int, int, int, int, int, int, int, int, int);
  auto load = reinterpret_cast<Load>(dlsym(library, "load_egbb_5men"));
  auto probe = reinterpret_cast<Probe>(dlsym(library, "probe_egbb_5men"));
  if (load == nullptr || probe == nullptr) {
    std::printf("bitbases: %s lacks its entry points\n", file.c_str());
    return;
  }
  std::string path = directory;
  auto start = std::chrono::steady_clock::now();
  load(path.data(), 16 << 20, 0);
  std::printf("bitbases: load (mapping the files, or solving KQK, KRK, KPK) %.3f s\n", seconds_since(start));
  std::mt19937 random(2);
  int64_t answered = 0;
  start = std::chrono::steady_clock::now();
  for (int n = 0; n < PROBES; ++n) {
    int code = 2 + static_cast<int>(random() % 5) + (n & 2 ? 6 : 0);
    int value = probe(n & 1, static_cast<int>(random() & 63), static_cast<int>(random() & 63), code,
                      static_cast<int>(random() & 63), 0, 0, 0, 0);
    answered += value != 99999;
  }
  double elapsed = seconds_since(start);
  std::printf("bitbases: %d probes (%lld answered) in %.3f s: %.0f probes/s\n", PROBES,
              static_cast<long long>(answered), elapsed, PROBES / elapsed);
}


int library_code(char man) {
  const char *letters = "QRBNPqrbnp";
  const char *at = std::strchr(letters, man);
  int kind = static_cast<int>(at - letters);
  return kind < 5 ? 2 + kind : 8 + kind - 5;
}

// The engine's probe (egbb_probe on a board) for positions of 4-man endings
// answered from the files, once their pages are in memory.
void bench_engine_bitbases(const char *directory) {
  // White's king, Black's king, then the two men.
  const char *endings[] = {"KkQr", "KkBN", "KkRp", "KkQp", "KkRn", "KkPp", "KkRb", "KkQR", "KkRP", "KkNp"};
  constexpr int ENDINGS = 10;
  constexpr int PER_ENDING = 2000;
  static Board boards[ENDINGS * PER_ENDING];
  void *library = dlopen((std::string(directory) + "/egbbso64.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return;
  using Probe = int (*)(int, int, int, int, int, int, int, int, int);
  auto probe = reinterpret_cast<Probe>(dlsym(library, "probe_egbb_5men"));
  std::fflush(stdout);
  if (probe == nullptr || !egbb_load(directory, 16 << 20)) return;
  std::mt19937 random(3);
  char fen[96];
  int count = 0;
  for (const char *men : endings)
    for (int tries = 0, found = 0; found < PER_ENDING && tries < 100 * PER_ENDING; ++tries) {
      int squares[4];
      for (int &square : squares) square = static_cast<int>(random() & 63);
      int side = static_cast<int>(random() & 1);
      // The library sorts out illegal positions (and answers only from files here).
      if (probe(side, squares[0], squares[1], library_code(men[2]), squares[2], library_code(men[3]), squares[3], 0,
                0) == EGBB_NO_ANSWER)
        continue;
      men_fen(men, squares, 4, side, fen);
      board_from_fen(boards[count++], fen);
      ++found;
    }
  if (count < ENDINGS * PER_ENDING) {
    std::printf("engine bitbase probes: not every 4-man file is in %s\n", directory);
    return;
  }
  int64_t sum = 0;
  for (int i = 0; i < count; ++i) sum += egbb_probe(boards[i]);
  auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < PROBES; ++n) sum += egbb_probe(boards[n % count]);
  double elapsed = seconds_since(start);
  std::printf("engine bitbase probes: %d positions of %d 4-man endings, %d probes in %.3f s: %.0f probes/s "
              "(sum %lld)\n",
              count, ENDINGS, PROBES, elapsed, PROBES / elapsed, static_cast<long long>(sum));
}

// Boards of 5-man endings whose files are in the directory, each answered by
// the library: at most `wanted`, over the endings found (White's men as FEN
// letters after "Kk", then Black's).
int five_man_boards(const char *directory, Board *boards, int wanted, int &endings) {
  using Probe = int (*)(int, int, int, int, int, int, int, int, int);
  void *library = dlopen((std::string(directory) + "/egbbso64.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return 0;
  auto probe = reinterpret_cast<Probe>(dlsym(library, "probe_egbb_5men"));
  std::vector<std::string> men;
  if (DIR *listing = opendir(directory)) {
    while (const dirent *entry = readdir(listing)) {
      std::string name = entry->d_name;
      if (name.size() != 9 || name.compare(5, 4, ".qbb") != 0 || name[0] != 'k') continue;
      std::size_t second = name.find('k', 1);
      if (second == std::string::npos || second > 4) continue;
      std::string letters = "Kk";
      for (std::size_t i = 1; i < second; ++i) letters += static_cast<char>(name[i] - 'a' + 'A');
      letters += name.substr(second + 1, 4 - second);
      men.push_back(letters);
    }
    closedir(listing);
  }
  std::sort(men.begin(), men.end());
  endings = static_cast<int>(men.size());
  if (probe == nullptr || men.empty()) return 0;
  std::mt19937 random(4);
  char fen[96];
  int count = 0;
  for (int tries = 0; count < wanted && tries < 1000 * wanted; ++tries) {
    const std::string &letters = men[static_cast<std::size_t>(tries) % men.size()];
    int squares[5];
    for (int &square : squares) square = static_cast<int>(random() & 63);
    int side = static_cast<int>(random() & 1);
    if (probe(side, squares[0], squares[1], library_code(letters[2]), squares[2], library_code(letters[3]), squares[3],
              library_code(letters[4]), squares[4]) == EGBB_NO_ANSWER)
      continue;
    men_fen(letters.c_str(), squares, 5, side, fen);
    board_from_fen(boards[count++], fen);
  }
  return count;
}

// The engine's probe (egbb_probe on a board) on 5-man positions from the files:
// warm, a few hundred positions whose blocks stay in the 16 MB cache; cold,
// positions of every 5-man ending in turn, so that every probe reads and
// decompresses a block (from the system's file cache, not from the disk).
void bench_engine_five_men(const char *directory) {
  // Boards are large: a few thousand, visited in turn, overflow the cache
  // (3000 blocks of 16 kB against 16 MB) so that each visit finds its block gone.
  constexpr int WARM_POSITIONS = 400;
  constexpr int COLD_POSITIONS = 3000;
  std::vector<Board> boards(COLD_POSITIONS);
  int endings = 0;
  int count = five_man_boards(directory, boards.data(), COLD_POSITIONS, endings);
  if (count < COLD_POSITIONS) {
    std::printf("engine 5-man bitbase probes: too few 5-man files in %s (%d)\n", directory, endings);
    return;
  }
  std::fflush(stdout);
  if (!egbb_load(directory, 16 << 20)) return;
  int64_t sum = 0;
  for (int i = 0; i < WARM_POSITIONS; ++i) sum += egbb_probe(boards[i]);
  auto start = std::chrono::steady_clock::now();
  double processor = thread_seconds();
  for (int n = 0; n < PROBES; ++n) sum += egbb_probe(boards[n % WARM_POSITIONS]);
  double warm = seconds_since(start);
  processor = thread_seconds() - processor;
  std::printf("engine 5-man bitbase probes, warm: %d positions of %d endings, %d probes in %.3f s: %.0f probes/s "
              "(%.0f a second of processor time)\n",
              WARM_POSITIONS, endings, PROBES, warm, PROBES / warm, PROBES / processor);
  constexpr int COLD_PROBES = 10 * COLD_POSITIONS;
  start = std::chrono::steady_clock::now();
  processor = thread_seconds();
  for (int n = 0; n < COLD_PROBES; ++n) sum += egbb_probe(boards[n % COLD_POSITIONS]);
  double cold = seconds_since(start);
  processor = thread_seconds() - processor;
  std::printf("engine 5-man bitbase probes, cold: %d positions of %d endings, %d probes in %.3f s: %.0f probes/s "
              "(%.0f a second of processor time; sum %lld)\n",
              COLD_POSITIONS, endings, COLD_PROBES, cold, COLD_PROBES / cold, COLD_PROBES / processor,
              static_cast<long long>(sum));
}

// Legal positions of the 5-man endings whose distance-to-mate tables are in the
// directory, each answered by them.
std::vector<BbMen> five_man_positions(const char *directory, int wanted, std::vector<int> &sides, int &endings) {
  std::vector<BbEnding> found;
  if (DIR *listing = opendir(directory)) {
    while (const dirent *entry = readdir(listing)) {
      BbEnding ending;
      if (bb_file_names_ending(entry->d_name, ending, DTM_FILE_SUFFIX) && ending.men == 5) found.push_back(ending);
    }
    closedir(listing);
  }
  std::sort(found.begin(), found.end(),
            [](const BbEnding &x, const BbEnding &y) { return std::strcmp(x.name, y.name) < 0; });
  endings = static_cast<int>(found.size());
  std::vector<BbMen> positions;
  std::mt19937 random(5);
  for (int tries = 0; !found.empty() && static_cast<int>(positions.size()) < wanted && tries < 1000 * wanted;
       ++tries) {
    const BbEnding &ending = found[static_cast<std::size_t>(tries) % found.size()];
    uint8_t squares[BB_MAX_MEN];
    for (int i = 0; i < ending.men; ++i) squares[i] = static_cast<uint8_t>(random() & 63);
    BbMen men;
    bb_ending_men(ending, squares, men);
    int side = static_cast<int>(random() & 1);
    if (!bb_legal(men, side) || dtm_probe(men, side, DTM_PROBE_NO_EP) == DTM_PROBE_NONE) continue;
    positions.push_back(men);
    sides.push_back(side);
  }
  return positions;
}

// Times a reader on the first `warm` positions, then on all of them (cold),
// each visited once before the clock starts.
using Reader = int (*)(const BbMen &men, int side);
void time_reader(const char *what, Reader read, const std::vector<BbMen> &positions, const std::vector<int> &sides,
                 int endings, int warm, int warm_probes, int cold_probes) {
  int64_t sum = 0;
  auto run = [&](const char *kind, int count, int probes) {
    auto probe = [&](int n) {
      std::size_t at = static_cast<std::size_t>(n % count);
      sum += read(positions[at], sides[at]);
    };
    for (int i = 0; i < count; ++i) probe(i);
    auto start = std::chrono::steady_clock::now();
    double processor = thread_seconds();
    for (int n = 0; n < probes; ++n) probe(n);
    double elapsed = seconds_since(start);
    processor = thread_seconds() - processor;
    std::printf("5-man %s probes, %s: %d positions of %d endings, %d probes in %.3f s: %.0f probes/s "
                "(%.0f a second of processor time)\n",
                what, kind, count, endings, probes, elapsed, probes / elapsed, probes / processor);
  };
  run("warm", warm, warm_probes);
  run("cold", static_cast<int>(positions.size()), cold_probes);
  std::printf("(sum %lld)\n", static_cast<long long>(sum));
}

// The distance-to-mate reader on 5-man positions, warm and cold as above. A
// block holds a quarter of the positions of a bitbase's, so warm takes fewer:
// 400 blocks overflow one of the 16-block places of a 16 MB cache, where a
// round of probes then reads every block again.
void bench_dtm_five_men(const char *directory) {
  constexpr int WARM_POSITIONS = 200;
  constexpr int COLD_POSITIONS = 3000;
  dtm_probe_reset();
  dtm_probe_add_directory(directory);
  if (!dtm_probe_set_cache(16u << 20)) return;
  std::vector<int> sides;
  int endings = 0;
  std::vector<BbMen> positions = five_man_positions(directory, COLD_POSITIONS, sides, endings);
  if (static_cast<int>(positions.size()) < COLD_POSITIONS) {
    std::printf("5-man distance-to-mate probes: too few 5-man tables in %s (%d)\n", directory, endings);
    return;
  }
  dtm_probe_set_cache(16u << 20);
  time_reader("distance-to-mate", [](const BbMen &men, int side) { return dtm_probe(men, side, DTM_PROBE_NO_EP); },
              positions, sides, endings, WARM_POSITIONS, PROBES, 10 * COLD_POSITIONS);
  dtm_probe_reset();
}

// The distance-to-zeroing reader on the same kind of positions, warm and cold as
// above, with the distance-to-mate tables beside it (which pick the positions).
// The files keep one side to move: a probe of the other side looks at its moves,
// so this is what a position whose mate may come after the clock's end costs.
void bench_dtz_five_men(const char *directory) {
  constexpr int WARM_POSITIONS = 200;
  constexpr int COLD_POSITIONS = 3000;
  dtm_probe_reset();
  dtz_probe_reset();
  dtm_probe_add_directory(directory);
  if (dtz_probe_add_directory(directory) == 0 || !dtm_probe_set_cache(16u << 20) || !dtz_probe_set_cache(16u << 20))
    return;
  std::vector<int> sides;
  int endings = 0;
  std::vector<BbMen> positions = five_man_positions(directory, COLD_POSITIONS, sides, endings);
  if (static_cast<int>(positions.size()) < COLD_POSITIONS) return;
  time_reader("distance-to-zeroing", [](const BbMen &men, int side) { return dtz_probe(men, side, DTZ_PROBE_NO_EP); },
              positions, sides, endings, WARM_POSITIONS, PROBES / 10, 3 * COLD_POSITIONS);
  dtm_probe_reset();
  dtz_probe_reset();
}

// The engine's probe of the same tables on whole boards, warm: what a search
// pays for a 5-man probe with NalimovPath at the directory and NalimovCache at
// its default.
void bench_engine_dtm_five_men(const char *directory) {
  constexpr int POSITIONS = 200;
  constexpr char LETTERS[2][BB_KINDS + 1] = {"KQRBNP", "kqrbnp"};
  dtm_probe_reset();
  dtm_probe_add_directory(directory);
  if (!dtm_probe_set_cache(16u << 20)) return;
  std::vector<int> sides;
  int endings = 0;
  std::vector<BbMen> positions = five_man_positions(directory, POSITIONS, sides, endings);
  if (static_cast<int>(positions.size()) < POSITIONS) return;
  static Board boards[POSITIONS];
  for (int i = 0; i < POSITIONS; ++i) {
    const BbMen &men = positions[static_cast<std::size_t>(i)];
    char letters[BB_MAX_MEN];
    int squares[BB_MAX_MEN];
    for (int j = 0; j < men.count; ++j) {
      letters[j] = LETTERS[men.colour[j]][men.kind[j]];
      squares[j] = men.square[j];
    }
    char fen[96];
    men_fen(letters, squares, men.count, sides[static_cast<std::size_t>(i)], fen);
    board_from_fen(boards[i], fen);
  }
  option_store("NalimovPath", directory);
  tb_cache_free();
  tb_init();
  tb_cache_alloc();
  int64_t answered = 0;
  for (int n = 0; n < POSITIONS; ++n) {
    int score = 0;
    answered += tb_probe(boards[n], score);
  }
  auto start = std::chrono::steady_clock::now();
  double processor = thread_seconds();
  for (int n = 0; n < PROBES; ++n) {
    int score = 0;
    answered += tb_probe(boards[n % POSITIONS], score);
  }
  double elapsed = seconds_since(start);
  processor = thread_seconds() - processor;
  std::printf("engine 5-man distance-to-mate probes, warm: %d positions of %d endings, %d probes (%lld answered) "
              "in %.3f s: %.0f probes/s (%.0f a second of processor time)\n",
              POSITIONS, endings, PROBES, static_cast<long long>(answered - POSITIONS), elapsed, PROBES / elapsed,
              PROBES / processor);
  tb_cache_free();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  startup_tables();
  bench_tablebases(argc > 1 ? argv[1] : "/usr/share/gaviotatb/gtb4");
  bench_engine_probe(argc > 1 ? argv[1] : "/usr/share/gaviotatb/gtb4");
  bench_bitbases(argc > 2 ? argv[2] : ".");
  bench_engine_bitbases(argc > 2 ? argv[2] : ".");
  bench_engine_five_men(argc > 2 ? argv[2] : ".");
  bench_dtm_five_men(argc > 2 ? argv[2] : ".");
  bench_dtz_five_men(argc > 2 ? argv[2] : ".");
  bench_engine_dtm_five_men(argc > 2 ? argv[2] : ".");
  return 0;
}
