// SPDX-License-Identifier: GPL-3.0-or-later
// Book lookups in a generated book of a million records (16 MB), read from
// the file at every lookup.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "uci/uci.h"

namespace {

constexpr int64_t BENCH_RECORDS = 1 << 20;
constexpr uint64_t START_KEY = 0x463B96181691FC9CULL;
constexpr uint16_t E2E4 = 12 * 64 + 28;
constexpr uint16_t D2D4 = 11 * 64 + 27;

struct BenchBook {
  std::string path;
  std::vector<uint64_t> keys;  // the keys in the file, for picking lookups
};

void put_record(std::string &out, uint64_t key, uint16_t move, uint16_t weight) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>(key >> shift & 0xFF));
  const uint16_t fields[4] = {move, weight, 0, 0};
  for (uint16_t f : fields) {
    out.push_back(static_cast<char>(f >> 8));
    out.push_back(static_cast<char>(f & 0xFF));
  }
}

// Written once per run into a temporary file, removed once the book is open.
const BenchBook &bench_book() {
  static BenchBook book = [] {
    startup_tables();
    BenchBook made;
    std::mt19937_64 random(12345);
    made.keys.resize(BENCH_RECORDS - 2);
    for (uint64_t &key : made.keys) key = random();
    made.keys.push_back(START_KEY);
    made.keys.push_back(START_KEY);
    std::sort(made.keys.begin(), made.keys.end());
    std::string bytes;
    bytes.reserve(BENCH_RECORDS * 16);
    bool first_start_record = true;
    for (uint64_t key : made.keys) {
      if (key == START_KEY) {
        put_record(bytes, key, first_start_record ? E2E4 : D2D4, 1);
        first_start_record = false;
      } else {
        put_record(bytes, key, static_cast<uint16_t>(key & 0x0FFF), static_cast<uint16_t>(key >> 48));
      }
    }
    char name[] = "/tmp/quarvel-bench-book-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
    made.path = name;
    book_open(made.path.c_str());
    if (book_records != BENCH_RECORDS) std::abort();
    // The open stream keeps the data; nothing is left behind.
    unlink(made.path.c_str());
    return made;
  }();
  return book;
}

void BM_book_lower_bound_present(benchmark::State &state) {
  const BenchBook &book = bench_book();
  std::mt19937 random(1);
  for (auto _ : state) {
    uint64_t key = book.keys[random() % book.keys.size()];
    benchmark::DoNotOptimize(book_lower_bound(key));
  }
}
BENCHMARK(BM_book_lower_bound_present);

void BM_book_lower_bound_absent(benchmark::State &state) {
  bench_book();
  std::mt19937_64 random(2);
  for (auto _ : state) benchmark::DoNotOptimize(book_lower_bound(random()));
}
BENCHMARK(BM_book_lower_bound_absent);

// The driver's full request: bisection, the matching records, conversion and legality.
void BM_book_pick_start_position(benchmark::State &state) {
  bench_book();
  Board board;
  board_from_fen(board, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  for (auto _ : state) benchmark::DoNotOptimize(book_pick(board, true));
}
BENCHMARK(BM_book_pick_start_position);

}  // namespace
