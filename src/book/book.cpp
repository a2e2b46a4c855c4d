// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/book.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "board/movegen.h"
#include "board/movetext.h"
#include "core/util.h"

std::FILE *book_stream = nullptr;
int64_t book_records = 0;

constexpr int BOOK_RECORD_SIZE = 16;

// The stream buffers exactly one record: a seek to a record start then always
// reads the file itself, so a book that shrinks while open is noticed at the
// next lookup instead of being served from a larger buffer filled earlier.
static char book_buffer[BOOK_RECORD_SIZE];

// Only a regular file (or a link to one) can be a book: a directory or a device
// has no size to divide into records, and opening a FIFO would wait for a writer.
static std::FILE *book_open_regular_file(const char *name) {
  int fd = my_open_regular_file(name);
  if (fd < 0) return nullptr;
  std::FILE *stream = fdopen(fd, "rb");
  if (stream == nullptr) close(fd);
  return stream;
}

void book_open(const char *name) {
  book_close();
  std::FILE *stream = book_open_regular_file(name);
  if (stream == nullptr) return;
  book_stream = stream;
  if (std::setvbuf(book_stream, book_buffer, _IOFBF, sizeof book_buffer) != 0) {
    my_error_exit("book_open(): setvbuf(): %s\n", std::strerror(errno));
  }
  if (fseeko(book_stream, 0, SEEK_END) != 0) {
    my_error_exit("book_open(): fseek(): %s\n", std::strerror(errno));
  }
  off_t size = ftello(book_stream);
  if (size < 0) my_error_exit("book_open(): ftell(): %s\n", std::strerror(errno));
  book_records = static_cast<int64_t>(size) / BOOK_RECORD_SIZE;
}

void book_close() {
  if (book_stream != nullptr && std::fclose(book_stream) != 0) {
    // The stream is gone whatever fclose reported.
    book_stream = nullptr;
    book_records = 0;
    my_error_exit("book_close(): fclose(): %s\n", std::strerror(errno));
  }
  book_stream = nullptr;
  book_records = 0;
}

uint64_t read_integer(int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    int byte = std::fgetc(book_stream);
    if (byte == EOF) {
      if (std::ferror(book_stream)) my_error_exit("read_integer(): fgetc(): %s\n", std::strerror(errno));
      my_error_exit("read_integer(): fgetc(): EOF reached\n");
    }
    value = (value << 8) | static_cast<uint64_t>(byte);
  }
  return value;
}

void read_entry(BookRecord &record, int64_t n) {
  off_t offset = static_cast<off_t>(n) * BOOK_RECORD_SIZE;
  if (fseeko(book_stream, offset, SEEK_SET) != 0) {
    my_error_exit("read_entry(): fseek(): %s\n", std::strerror(errno));
  }
  record.key = read_integer(8);
  record.move = static_cast<uint16_t>(read_integer(2));
  record.weight = static_cast<uint16_t>(read_integer(2));
  record.extra1 = static_cast<uint16_t>(read_integer(2));
  record.extra2 = static_cast<uint16_t>(read_integer(2));
}

int64_t book_lower_bound(uint64_t key) {
  if (book_records <= 0) return book_records;
  int64_t lo = 0;
  int64_t hi = book_records - 1;
  BookRecord record;
  while (lo < hi) {
    int64_t mid = lo + (hi - lo) / 2;
    read_entry(record, mid);
    if (record.key < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  read_entry(record, lo);
  return record.key == key ? lo : book_records;
}

// floor(r / 32768 x n) for a random r in 0..32767, taken from the high bits of
// rand whatever its range. The sum of a key's weights can pass the range of
// int when a book holds many records for one position, hence 64 bits.
static int64_t book_random_below(int64_t n) {
  constexpr int RANDOM_DIVISOR = RAND_MAX / 32768 + 1;
  double r = static_cast<double>(std::rand() / RANDOM_DIVISOR);
  return static_cast<int64_t>(r / 32768.0 * static_cast<double>(n));
}

int random_index(int n) { return static_cast<int>(book_random_below(n)); }

// The record's squares as text, read on the board like an interface's move:
// both castling notations then become the engine's castling move.
static Move book_move_on_board(uint16_t stored, const Board &board) {
  char text[8];
  square_write(cell_of_square((stored >> 6) & 63), text);
  square_write(cell_of_square(stored & 63), text + 2);
  return move_parse(text, board);
}

static bool book_move_is_legal(Board &board, Move m) {
  if (m == NO_MOVE_CODE) return false;
  MoveList list;
  gen_legal_all(board, list);
  for (int i = 0; i < list.count; ++i) {
    if (list.entries[i] == m) return true;
  }
  return false;
}

Move book_pick(Board &board, bool random) {
  if (book_stream == nullptr || book_records == 0) return NO_MOVE_CODE;
  int64_t i = book_lower_bound(board.key_full);
  if (i == book_records) return NO_MOVE_CODE;
  uint16_t chosen = 0;
  int64_t acc = 0;
  BookRecord record;
  for (; i < book_records; ++i) {
    read_entry(record, i);
    if (record.key != board.key_full) break;
    if (random) {
      // Replacing the choice with probability weight / sum so far draws in
      // proportion to the weights.
      acc += record.weight;
      if (book_random_below(acc) < record.weight) chosen = record.move;
    } else if (record.weight > acc) {
      acc = record.weight;
      chosen = record.move;
    }
  }
  if (chosen == 0) return NO_MOVE_CODE;
  Move m = book_move_on_board(chosen, board);
  return book_move_is_legal(board, m) ? m : NO_MOVE_CODE;
}
