// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/tables/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zstd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "egdb/tables/index.h"
#include "egdb/tables/parallel.h"

namespace {

// Writes table files and opens, checks and reads them back, for bitbases and both kinds of
// distance table. A plain file holds raw values under one closing checksum; a block file holds an
// index of sizes and checks, then the compressed blocks. Reading starts in open_sound, which fills
// a BbTable that owns a descriptor and index until bb_file_close; after that blocks are read
// singly through bb_block_read or all at once by bb_file_load. Writing goes to a temporary file
// that takes its final name when complete, and its path sits in one shared buffer, so one write
// runs at a time.
constexpr char MAGIC[8] = {'Q', 'V', 'B', 'I', 'T', 'B', 'A', 'S'};
constexpr char DTM_MAGIC[8] = {'Q', 'V', 'D', 'T', 'M', 'T', 'A', 'B'};
constexpr char DTZ_MAGIC[8] = {'Q', 'V', 'D', 'T', 'Z', 'T', 'A', 'B'};
constexpr uint32_t SIDES_STORED = 2;
constexpr uint32_t ONE_SIDE_STORED = 16;  // + the side to move stored
constexpr uint32_t STRONG_SIDE_WHITE = 0;
// A multiple of 8, so that a checksum carried from chunk to chunk equals that of the whole.
constexpr std::size_t WRITE_CHUNK = 1 << 20;

// Path of the temporary file being written, empty when there is none. create_pending sets it and
// finish_pending clears it.
char pending_path[4096];

// Low byte first whatever the machine's order: 0x01020304 is stored as 04 03 02 01.
void put32(uint8_t *at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
void put64(uint8_t *at, uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint64_t get64(const uint8_t *at) {
  uint64_t value = 0;
  // The cast must come before the shift: a byte is promoted to int, too narrow for shifts of 32
  // and more.
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
  return value;
}

bool write_all(int fd, const uint8_t *bytes, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure, or the loop might never end.
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool read_all(int fd, uint64_t offset, uint8_t *bytes, std::size_t size) {
  while (size > 0) {
    // pread leaves the descriptor's own position alone, so threads can read different blocks
    // through one descriptor.
    ssize_t got = pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // Zero means the end of the file: a file shorter than asked for is a failure, not a short
    // result.
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

uint32_t get32(const uint8_t *at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
  return value;
}

constexpr uint32_t COMPRESSION_ZSTD = 1;
constexpr int BLOCK_HEADER_BYTES = 16;
// Four bytes of compressed size, then four bytes of check.
constexpr int INDEX_ENTRY_BYTES = 8;
// Measured on KBNKN's blocks: level 12 compresses them 7.0 times at 11 MB/s a
// thread, level 19 7.4 times at a fifth of the speed.
constexpr int COMPRESSION_LEVEL = 12;

uint32_t blocks_per_side(const BbEnding &ending, uint32_t width) {
  // Rounded up: a side of two and a half blocks has three.
  return static_cast<uint32_t>((bb_side_bytes_of(ending, width) + BB_BLOCK_BYTES - 1) / BB_BLOCK_BYTES);
}

uint32_t block_bytes_of(const BbEnding &ending, uint32_t width, uint32_t block) {
  // The block must lie below blocks_per_side, or the unsigned difference wraps round. For a side
  // of two and a half blocks, block 2 gets the half that is left.
  uint64_t left = bb_side_bytes_of(ending, width) - static_cast<uint64_t>(block) * BB_BLOCK_BYTES;
  return left < BB_BLOCK_BYTES ? static_cast<uint32_t>(left) : BB_BLOCK_BYTES;
}

// The header a table of this width has: a bitbase's, or a distance table's
// (of one side to move alone when `only_side` is 0 or 1).
void header_of(const BbEnding &ending, uint32_t version, uint32_t width, bool dtz, uint8_t *header,
               int only_side = -1) {
  // A distance table's header is a bitbase's with the magic, the bytes per side and, for a single
  // side, the sides field replaced.
  bb_file_header(ending, version, header);
  if (width == 0) return;
  std::memcpy(header, dtz ? DTZ_MAGIC : DTM_MAGIC, 8);
  put64(header + 48, bb_side_bytes_of(ending, width));
  if (only_side >= 0) put32(header + 56, ONE_SIDE_STORED + static_cast<uint32_t>(only_side));
}

// The side to move a distance-to-zeroing header stores alone, -1 for both.
int only_side_in(const uint8_t *header, bool dtz) {
  // An unknown value also gives -1. index_sound then expects the field for both sides and refuses
  // the file, so nothing has to be reported here.
  uint32_t stored = get32(header + 56);
  return dtz && (stored == ONE_SIDE_STORED || stored == ONE_SIDE_STORED + 1) ? static_cast<int>(stored - ONE_SIDE_STORED)
                                                                            : -1;
}

// The blocks a table has in its file: of both sides, or of one.
uint32_t stored_blocks(const BbTable &table) { return (table.only_side < 0 ? 2 : 1) * table.blocks_per_side; }

// The check of a block's values: a block moved to another place fails it too.
uint32_t block_check(uint64_t number, const uint8_t *values, std::size_t size) {
  uint64_t state = bb_checksum(BB_CHECKSUM_START + number, values, size);
  // Folding the upper half into the lower lets all 64 bits of the state bear on the 32 that are
  // kept.
  return static_cast<uint32_t>(state ^ (state >> 32));
}

void block_header(const BbEnding &ending, uint32_t width, uint8_t *at) {
  std::memset(at, 0, BLOCK_HEADER_BYTES);
  put32(at, BB_BLOCK_BYTES);
  put32(at + 4, blocks_per_side(ending, width));
  put32(at + 8, COMPRESSION_ZSTD);
  // open_file reads the width from this place before anything else about the table is known.
  put32(at + 12, width);
}

// Version 1: header, values and checksum of the file open on fd, read through the buffer.
bool plain_sound(int fd, const BbEnding &ending, uint8_t *buffer, std::size_t buffer_bytes) {
  uint8_t expected[BB_HEADER_BYTES];
  uint8_t header[BB_HEADER_BYTES];
  bb_file_header(ending, BB_FILE_PLAIN, expected);
  // The header is built anew and compared whole, so a file of another ending, index scheme or size
  // is refused before its values are read.
  if (!read_all(fd, 0, header, BB_HEADER_BYTES) || std::memcmp(header, expected, BB_HEADER_BYTES) != 0)
    return false;
  uint64_t state = bb_checksum(BB_CHECKSUM_START, header, BB_HEADER_BYTES);
  uint64_t end = BB_HEADER_BYTES + 2 * bb_side_bytes(ending);
  for (uint64_t at = BB_HEADER_BYTES; at < end;) {
    // The buffer's size must be a multiple of 8: bb_checksum skips an incomplete last word, so
    // other sizes would drop bytes at the end of each piece.
    std::size_t size = end - at < buffer_bytes ? static_cast<std::size_t>(end - at) : buffer_bytes;
    if (!read_all(fd, at, buffer, size)) return false;
    state = bb_checksum(state, buffer, size);
    at += size;
  }
  uint8_t stored[8];
  return read_all(fd, end, stored, 8) && get64(stored) == state;
}

// Version 2: header, block header and index; fills the table's index (allocated
// here), the side it stores alone if any, and where the blocks start.
bool index_sound(int fd, uint64_t file_size, const BbEnding &ending, BbTable &table) {
  uint8_t header[BB_HEADER_BYTES];
  // The header is read by itself first, because the number of sides it stores decides how long the
  // index is.
  if (!read_all(fd, 0, header, BB_HEADER_BYTES)) return false;
  table.only_side = only_side_in(header, table.dtz);
  uint32_t blocks = stored_blocks(table);
  std::size_t front = BB_HEADER_BYTES + BLOCK_HEADER_BYTES + static_cast<std::size_t>(blocks) * INDEX_ENTRY_BYTES;
  // The size is compared before the buffer is allocated and read, so a file cut off inside its
  // index ends here. The 8 bytes are the index's checksum.
  if (file_size < front + 8) return false;
  std::vector<uint8_t> bytes(front + 8);
  uint8_t expected[BB_HEADER_BYTES + BLOCK_HEADER_BYTES];
  header_of(ending, BB_FILE_BLOCKS, table.width, table.dtz, expected, table.only_side);
  block_header(ending, table.width, expected + BB_HEADER_BYTES);
  if (!read_all(fd, 0, bytes.data(), bytes.size()) || std::memcmp(bytes.data(), expected, sizeof expected) != 0 ||
      get64(bytes.data() + front) != bb_checksum(BB_CHECKSUM_START, bytes.data(), front))
    return false;
  // Holds where each block ends, counted from the start of the data: sizes 100, 250 and 80 give
  // 100, 350 and 430. A block's start is the end of the one before it.
  table.block_end = static_cast<uint32_t *>(std::malloc(blocks * sizeof(uint32_t)));
  table.damaged = static_cast<uint8_t *>(std::calloc(blocks / 8 + 1, 1));
  // What was allocated is not freed here: on false, open_sound closes the table, which frees it.
  if (table.block_end == nullptr || table.damaged == nullptr) return false;
  uint64_t end = 0;
  const uint8_t *entry = bytes.data() + BB_HEADER_BYTES + BLOCK_HEADER_BYTES;
  for (uint32_t b = 0; b < blocks; ++b, entry += INDEX_ENTRY_BYTES) {
    uint32_t size = get32(entry);
    end += size;
    table.block_end[b] = static_cast<uint32_t>(end);
    // An oversized block or a total beyond 32 bits puts the sum out of reach. It stays above
    // UINT32_MAX and is set again on every later round, so it neither wraps nor matches the file
    // size below.
    if (size > BB_BLOCK_SCRATCH || end > UINT32_MAX) end = UINT64_MAX >> 1;
  }
  table.data_start = front + 8;
  // The last block must end exactly where the file does, so missing and surplus bytes are both
  // refused.
  return table.data_start + end == file_size;
}

// Puts the table in a state that bb_file_close can take at any later point. Nothing the table held
// before is freed, so an open table has to be closed first.
void clear_table(const BbEnding &ending, uint32_t version, uint32_t width, bool dtz, BbTable &table) {
  table.ending = ending;
  table.version = version;
  table.width = width;
  table.dtz = dtz;
  table.values[0] = table.values[1] = nullptr;
  table.only_side = -1;
  table.memory = nullptr;
  table.exact = false;
  table.fd = -1;
  table.blocks_per_side = blocks_per_side(ending, width);
  table.data_start = BB_HEADER_BYTES;
  table.block_end = nullptr;
  table.damaged = nullptr;
}

// Opens a file and tells its version and width from its header: version 0 when
// it is none of ours.
int open_file(const std::string &path, uint64_t &size, uint32_t &version, uint32_t &width) {
  // Non-blocking, so that a FIFO under a bitbase's name cannot hold up the load;
  // the test below then refuses it, and reads of a regular file never wait anyway.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // From here on the descriptor is returned even when the file is refused, with version 0, and the
  // caller closes it.
  if (fd < 0) return -1;
  struct stat status;
  uint8_t header[BB_HEADER_BYTES + BLOCK_HEADER_BYTES];
  version = 0;
  width = 0;
  size = 0;
  if (fstat(fd, &status) != 0) return fd;
  size = static_cast<uint64_t>(status.st_size);
  bool dtz = bb_file_suffixed(path.c_str(), DTZ_FILE_SUFFIX);
  bool dtm = dtz || bb_file_suffixed(path.c_str(), DTM_FILE_SUFFIX);
  // For a bitbase the first 12 bytes reach to the end of the version; a distance table also needs
  // the block header, which holds its width.
  if (!S_ISREG(status.st_mode) || !read_all(fd, 0, header, dtm ? sizeof header : 12)) return fd;
  version = get32(header + 8);
  // Only the widths written are read; the header check then refuses a bitbase
  // or the other kind of distance table under a distance table's name.
  if (dtm) width = get32(header + BB_HEADER_BYTES + 12);
  // Distance tables exist in blocks alone, with codes of one or two bytes, and of one byte for
  // distance to zeroing.
  if (dtm && ((width != 1 && width != 2) || (dtz && width != 1) || version != BB_FILE_BLOCKS)) version = 0;
  return fd;
}

bool open_sound(const std::string &path, const BbEnding &ending, BbTable &table, uint8_t *buffer,
                std::size_t buffer_bytes) {
  uint64_t size = 0;
  uint32_t version = 0, width = 0;
  int fd = open_file(path, size, version, width);
  // When the file cannot be opened the table is left as it came, not even cleared, so its fields
  // mean nothing after this failure.
  if (fd < 0) return false;
  clear_table(ending, version, width, bb_file_suffixed(path.c_str(), DTZ_FILE_SUFFIX), table);
  bool sound = false;
  // The size is compared first, so a plain file of the wrong length is refused without reading its
  // values.
  if (version == BB_FILE_PLAIN)
    sound = size == bb_file_bytes(ending) && plain_sound(fd, ending, buffer, buffer_bytes);
  else if (version == BB_FILE_BLOCKS)
    sound = index_sound(fd, size, ending, table);
  // Handed over before the result is acted on, so that bb_file_close also closes the descriptor of
  // a refused file.
  table.fd = fd;
  if (!sound) bb_file_close(table);
  return sound;
}

}  // namespace

// Two bits a position, 32 positions to 8 bytes, rounded up to whole words for the checksum: 33
// positions take 16 bytes.
uint64_t bb_side_bytes(const BbEnding &ending) { return (bb_positions(ending) + 31) / 32 * 8; }

uint64_t bb_side_bytes_of(const BbEnding &ending, uint32_t width) {
  // Here the width is in bytes a position, again rounded up to 8: 10 positions of width 2 take 24
  // bytes.
  return width == 0 ? bb_side_bytes(ending) : (bb_positions(ending) * width + 7) / 8 * 8;
}

uint64_t bb_file_bytes(const BbEnding &ending) { return BB_HEADER_BYTES + 2 * bb_side_bytes(ending) + 8; }

void bb_file_header(const BbEnding &ending, uint32_t version, uint8_t *header) {
  std::memset(header, 0, BB_HEADER_BYTES);
  std::memcpy(header, MAGIC, 8);
  put32(header + 8, version);
  put32(header + 12, BB_HEADER_BYTES);
  // Copied without its final zero; the cleared header supplies the padding up to the signature at
  // 28.
  std::memcpy(header + 16, ending.name, std::strlen(ending.name));
  put32(header + 28, ending.signature);
  put32(header + 32, BB_INDEX_SCHEME);
  put32(header + 36, static_cast<uint32_t>(bb_king_pairs(ending.pawns)));
  put64(header + 40, bb_positions(ending));
  put64(header + 48, bb_side_bytes(ending));
  put32(header + 56, SIDES_STORED);
  put32(header + 60, STRONG_SIDE_WHITE);
}

// Takes whole 8-byte words and ignores a shorter rest, so sizes should be multiples of 8. The
// state can be passed on: summing two pieces in turn gives the same as summing them joined. Both
// steps are reversible (the multiplier is odd), so a change in a single word always changes the
// result.
uint64_t bb_checksum(uint64_t state, const uint8_t *bytes, std::size_t size) {
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    state = (state ^ word) * 0x9e3779b97f4a7c15ull;
    state ^= state >> 29;
  }
  return state;
}

std::string bb_file_path(const std::string &directory, const BbEnding &ending) {
  return directory + "/" + ending.name + BB_FILE_SUFFIX;
}

std::string dtm_file_path(const std::string &directory, const BbEnding &ending) {
  return directory + "/" + ending.name + DTM_FILE_SUFFIX;
}

std::string dtz_file_path(const std::string &directory, const BbEnding &ending) {
  return directory + "/" + ending.name + DTZ_FILE_SUFFIX;
}

bool bb_file_suffixed(const char *file_name, const char *suffix) {
  std::size_t length = std::strlen(file_name), suffix_length = std::strlen(suffix);
  return length > suffix_length && std::strcmp(file_name + length - suffix_length, suffix) == 0;
}

bool bb_file_names_ending(const char *file_name, BbEnding &ending, const char *suffix) {
  if (!bb_file_suffixed(file_name, suffix)) return false;
  std::size_t stem = std::strlen(file_name) - std::strlen(suffix);
  // Leaves room for the final zero in `name`.
  if (stem >= BB_NAME_BYTES) return false;
  char name[BB_NAME_BYTES];
  std::memcpy(name, file_name, stem);
  name[stem] = 0;
  // The name must be spelled as the table's own: "kprkr" parses, but its ending is named "krpkr",
  // so such a file is not accepted.
  return bb_ending_parse(name, ending) == BB_PARSE_OK && std::strcmp(name, ending.name) == 0;
}

bool bb_file_open(const std::string &path, const BbEnding &ending, BbTable &table, uint8_t *buffer,
                  std::size_t buffer_bytes) {
  // On success the caller owns the table and has to close it with bb_file_close.
  return open_sound(path, ending, table, buffer, buffer_bytes);
}

bool bb_file_sound(const std::string &path, const BbEnding &ending, uint8_t *buffer, std::size_t buffer_bytes) {
  BbTable table;
  // A plain file has all its values checked here. For a block file this covers the header, the
  // index and the length; damage inside a block shows when that block is read.
  if (!open_sound(path, ending, table, buffer, buffer_bytes)) return false;
  bb_file_close(table);
  return true;
}

bool bb_file_load(const std::string &path, const BbEnding &ending, int jobs, BbTable &table) {
  std::vector<uint8_t> buffer(1 << 20);
  if (!open_sound(path, ending, table, buffer.data(), buffer.size())) return false;
  uint64_t side_bytes = bb_side_bytes_of(ending, table.width);
  int sides = table.only_side < 0 ? 2 : 1;
  table.memory = static_cast<uint8_t *>(std::malloc(sides * side_bytes));
  bool sound = table.memory != nullptr;
  if (sound && table.version == BB_FILE_PLAIN) {
    // A plain file stores both sides, one after the other, so a single read fills the memory in
    // the right layout.
    sound = read_all(table.fd, BB_HEADER_BYTES, table.memory, 2 * side_bytes);
  } else if (sound) {
    std::atomic<bool> damaged{false};
    bb_parallel_for(jobs, stored_blocks(table), 64, [&](int, uint64_t first, uint64_t end) {
      // A decompression context and its scratch serve one thread at a time, so each range of
      // blocks gets its own.
      std::vector<uint8_t> scratch(BB_BLOCK_SCRATCH);
      void *context = bb_block_context();
      for (uint64_t b = first; b < end && !damaged; ++b) {
        // `stored` is the half of this file the block lies in, not the side to move: with Black
        // alone stored, block 3 has stored 0 and side 1.
        int stored = b >= table.blocks_per_side ? 1 : 0;
        uint32_t block = static_cast<uint32_t>(b - (stored ? table.blocks_per_side : 0));
        int side = table.only_side < 0 ? stored : table.only_side;
        // Blocks go to separate stretches of the memory, so the threads need no lock.
        uint8_t *out = table.memory + stored * side_bytes + uint64_t{block} * BB_BLOCK_BYTES;
        if (!bb_block_read(table, side, block, out, scratch.data(), context)) damaged = true;
      }
      bb_block_context_free(context);
    });
    sound = !damaged;
  }
  // The values are in memory now; bb_block_read no longer works on this table.
  close(table.fd);
  table.fd = -1;
  if (!sound) {
    bb_file_close(table);
    return false;
  }
  if (table.only_side < 0) {
    table.values[0] = table.memory;
    table.values[1] = table.memory + side_bytes;
  } else {
    // The other side's pointer stays null, so look at only_side or the pointer before reading
    // values.
    table.values[table.only_side] = table.memory;
  }
  return true;
}

// Works on a partly opened table and may be called twice, as freed pointers are set to null and
// the descriptor to -1.
void bb_file_close(BbTable &table) {
  if (table.fd >= 0) close(table.fd);
  std::free(table.memory);
  std::free(table.block_end);
  std::free(table.damaged);
  table.damaged = nullptr;
  table.fd = -1;
  table.memory = nullptr;
  table.block_end = nullptr;
  table.values[0] = table.values[1] = nullptr;
}

uint32_t bb_block_bytes(const BbTable &table, uint32_t block) {
  return block_bytes_of(table.ending, table.width, block);
}

// The ZSTD context is passed about as a plain pointer; bb_block_context_free must release it.
void *bb_block_context() { return ZSTD_createDCtx(); }

void bb_block_context_free(void *context) { ZSTD_freeDCtx(static_cast<ZSTD_DCtx *>(context)); }

bool bb_block_read(const BbTable &table, int side, uint32_t block, uint8_t *out, uint8_t *scratch, void *context) {
  // `out` needs room for bb_block_bytes, `scratch` for BB_BLOCK_SCRATCH bytes. A side that is not
  // stored is refused, not worked out from the other.
  if (block >= table.blocks_per_side || (table.only_side >= 0 && side != table.only_side)) return false;
  uint32_t bytes = bb_block_bytes(table, block);
  // Plain values have no check of their own by block; the whole file's checksum was compared at
  // opening.
  if (table.version == BB_FILE_PLAIN)
    return read_all(table.fd, BB_HEADER_BYTES + side * bb_side_bytes(table.ending) + uint64_t{block} * BB_BLOCK_BYTES,
                    out, bytes);
  // The block's number in a file of both sides (which its check is made with),
  // and its place in this file's index.
  uint32_t number = side * table.blocks_per_side + block;
  // With 10 blocks a side, Black's block 3 is number 13. In a file of both sides its place is 13
  // too; in one of Black alone its place is 3, while the check still belongs to 13.
  uint32_t place = table.only_side < 0 ? number : block;
  uint8_t bit = static_cast<uint8_t>(1u << (place & 7));
  // Threads loading one file whole may mark blocks side by side.
  if (__atomic_load_n(&table.damaged[place >> 3], __ATOMIC_RELAXED) & bit) return false;
  uint32_t begin = place == 0 ? 0 : table.block_end[place - 1];
  uint32_t size = table.block_end[place] - begin;
  // The block's check stays in the file's index (read with the block, not kept):
  // the index was found sound when the file was opened.
  uint8_t check[4];
  bool read = size <= BB_BLOCK_SCRATCH && read_all(table.fd, table.data_start + begin, scratch, size) &&
              read_all(table.fd, BB_HEADER_BYTES + BLOCK_HEADER_BYTES + uint64_t{place} * INDEX_ENTRY_BYTES + 4, check,
                       sizeof check);
  // The size must come out exact: a block that unpacks to fewer bytes than its place calls for
  // counts as damaged.
  std::size_t got = read ? ZSTD_decompressDCtx(static_cast<ZSTD_DCtx *>(context), out, bytes, scratch, size) : 0;
  read = read && !ZSTD_isError(got) && got == bytes && block_check(number, out, bytes) == get32(check);
  // A failed read marks the block as well, so later calls fail at once, without trying again,
  // until the file is reopened.
  if (!read) __atomic_fetch_or(&table.damaged[place >> 3], bit, __ATOMIC_RELAXED);
  return read;
}

namespace {

bool create_pending(const std::string &directory, const BbEnding &ending, const char *suffix, int &fd,
                    std::string &error) {
  // The process number keeps two processes from writing to the same temporary file, and using the
  // target directory lets rename work within one file system.
  std::snprintf(pending_path, sizeof pending_path, "%s/.%s%s.%ld.tmp", directory.c_str(), ending.name, suffix,
                static_cast<long>(getpid()));
  fd = open(pending_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) return true;
  error = "cannot create " + std::string(pending_path) + ": " + std::strerror(errno);
  pending_path[0] = 0;
  return false;
}

// Closes the temporary file and gives it its final name when it was written
// whole, or removes it.
bool finish_pending(int fd, bool ok, const std::string &final_path, std::string &error) {
  // Close can report a write error that came late, so its result counts before the file gets its
  // name.
  if (close(fd) != 0) ok = false;
  // Rename replaces an existing file in one step: a reader opening the final name finds the old
  // table or the complete new one.
  if (ok && rename(pending_path, final_path.c_str()) != 0) ok = false;
  if (!ok) {
    error = "cannot write " + final_path + ": " + std::strerror(errno);
    unlink(pending_path);
  }
  pending_path[0] = 0;
  return ok;
}

// Fills `size` bytes of a side's values from byte `at` on, zeros past its last position.
void fill_values(const BbEnding &ending, const BbWriteSettings &settings, int side, uint64_t at, uint8_t *out,
                 std::size_t size) {
  // The bytes that hold values, before rounding up to 8. For 33 positions of two bits these are 9
  // of the side's 16, and the callback is not asked for the other 7.
  uint64_t packed = settings.width == 0 ? (bb_positions(ending) + 3) / 4 : bb_positions(ending) * settings.width;
  std::memset(out, 0, size);
  if (at < packed)
    settings.values(settings.context, side, at, out, static_cast<std::size_t>(packed - at < size ? packed - at : size));
}

bool write_plain(int fd, const BbEnding &ending, const BbWriteSettings &settings) {
  std::vector<uint8_t> buffer(WRITE_CHUNK);
  uint8_t *chunk = buffer.data();
  uint8_t header[BB_HEADER_BYTES];
  bb_file_header(ending, BB_FILE_PLAIN, header);
  // The header goes into the checksum before the values, in the same order as in plain_sound.
  uint64_t state = bb_checksum(BB_CHECKSUM_START, header, BB_HEADER_BYTES);
  bool ok = write_all(fd, header, BB_HEADER_BYTES);
  for (int side = 0; side < 2 && ok; ++side) {
    for (uint64_t at = 0; at < bb_side_bytes(ending) && ok; at += WRITE_CHUNK) {
      uint64_t left = bb_side_bytes(ending) - at;
      std::size_t size = left < WRITE_CHUNK ? static_cast<std::size_t>(left) : WRITE_CHUNK;
      // The values are written as the callback gives them; illegal positions are not replaced as
      // they are in write_blocks.
      fill_values(ending, settings, side, at, chunk, size);
      state = bb_checksum(state, chunk, size);
      ok = write_all(fd, chunk, size);
    }
  }
  uint8_t trailer[8];
  put64(trailer, state);
  return ok && write_all(fd, trailer, 8);
}

// Illegal positions take the value of the legal one before them (in the block,
// or the first legal one after the block's start), so runs stay unbroken.
void fill_illegal(uint8_t *values, std::size_t size) {
  // Illegal, win, illegal, loss becomes win, win, win, loss. The illegal code is lost by this, so
  // a reader must find out for itself whether a position is legal.
  int previous = -1;
  for (std::size_t i = 0; i < 4 * size && previous < 0; ++i) {
    int value = (values[i >> 2] >> (2 * (i & 3))) & 3;
    if (value != BB_ILLEGAL) previous = value;
  }
  // A block without a legal position becomes draws throughout.
  if (previous < 0) previous = BB_DRAW;
  for (std::size_t b = 0; b < size; ++b) {
    uint8_t byte = values[b], out = 0;
    for (int i = 0; i < 4; ++i) {
      int value = (byte >> (2 * i)) & 3;
      if (value == BB_ILLEGAL) value = previous;
      previous = value;
      out = static_cast<uint8_t>(out | (value << (2 * i)));
    }
    values[b] = out;
  }
}

// The same for distance codes (the padding past the last position is left alone).
void fill_illegal_codes(uint8_t *values, uint32_t width, std::size_t size) {
  std::size_t count = size / width;
  int illegal = dtm_illegal_code(width), previous = -1;
  for (std::size_t i = 0; i < count && previous < 0; ++i)
    if (dtm_code_in(values, width, i) != illegal) previous = dtm_code_in(values, width, i);
  if (previous < 0) previous = DTM_DRAW;
  for (std::size_t i = 0; i < count; ++i) {
    int code = dtm_code_in(values, width, i);
    if (code == illegal) code = previous;
    previous = code;
    // Low byte first, so the two-byte code 0x0123 is stored as 23 01.
    values[width * i] = static_cast<uint8_t>(code);
    if (width == 2) values[2 * i + 1] = static_cast<uint8_t>(code >> 8);
  }
}

bool write_blocks(int fd, const BbEnding &ending, const BbWriteSettings &settings) {
  uint32_t width = settings.width;
  uint32_t per_side = blocks_per_side(ending, width);
  uint32_t blocks = 2 * per_side;
  // The index stands before the blocks and needs their sizes, so all compressed blocks are held in
  // memory until the front is written.
  std::vector<std::vector<uint8_t>> compressed(blocks);
  std::vector<uint32_t> checks(blocks);
  std::atomic<bool> failed{false};
  // Threads fill separate elements of `compressed` and `checks`. The callback in `settings` can be
  // called from several threads at once and must allow for it.
  bb_parallel_for(settings.jobs, blocks, 16, [&](int, uint64_t first, uint64_t end) {
    ZSTD_CCtx *context = ZSTD_createCCtx();
    // With ZSTD_compressBound bytes of room, even a block that does not shrink fits.
    std::vector<uint8_t> values(BB_BLOCK_BYTES), bound(ZSTD_compressBound(BB_BLOCK_BYTES));
    for (uint64_t number = first; number < end; ++number) {
      int side = number >= per_side ? 1 : 0;
      uint32_t block = static_cast<uint32_t>(number - (side ? per_side : 0));
      uint32_t bytes = block_bytes_of(ending, width, block);
      fill_values(ending, settings, side, uint64_t{block} * BB_BLOCK_BYTES, values.data(), bytes);
      if (width == 0) fill_illegal(values.data(), bytes);
      else fill_illegal_codes(values.data(), width, bytes);
      // Taken after the illegal positions are filled, because those are the values a reader
      // unpacks and checks.
      checks[number] = block_check(number, values.data(), bytes);
      std::size_t size = ZSTD_compressCCtx(context, bound.data(), bound.size(), values.data(), bytes, COMPRESSION_LEVEL);
      // A reader's scratch buffer is this large, so a longer block could not be read back.
      if (ZSTD_isError(size) || size > BB_BLOCK_SCRATCH) failed = true;
      else compressed[number].assign(bound.data(), bound.data() + size);
    }
    ZSTD_freeCCtx(context);
  });
  if (failed) return false;
  std::vector<uint8_t> front(BB_HEADER_BYTES + BLOCK_HEADER_BYTES + std::size_t{blocks} * INDEX_ENTRY_BYTES + 8);
  header_of(ending, BB_FILE_BLOCKS, width, settings.dtz, front.data());
  block_header(ending, width, front.data() + BB_HEADER_BYTES);
  uint8_t *entry = front.data() + BB_HEADER_BYTES + BLOCK_HEADER_BYTES;
  for (uint32_t b = 0; b < blocks; ++b, entry += INDEX_ENTRY_BYTES) {
    put32(entry, static_cast<uint32_t>(compressed[b].size()));
    put32(entry + 4, checks[b]);
  }
  // After the loop `entry` points just past the last entry, where the checksum of everything
  // before it belongs.
  put64(entry, bb_checksum(BB_CHECKSUM_START, front.data(), front.size() - 8));
  bool ok = write_all(fd, front.data(), front.size());
  for (uint32_t b = 0; b < blocks && ok; ++b) ok = write_all(fd, compressed[b].data(), compressed[b].size());
  return ok;
}

}  // namespace

bool bb_file_write(const std::string &directory, const BbEnding &ending, const BbWriteSettings &settings,
                   std::string &error) {
  const char *suffix = settings.dtz ? DTZ_FILE_SUFFIX : settings.width != 0 ? DTM_FILE_SUFFIX : BB_FILE_SUFFIX;
  std::string final_path = directory + "/" + ending.name + suffix;
  int fd = -1;
  if (!create_pending(directory, ending, suffix, fd, error)) return false;
  // write_plain lays out its sides as a bitbase's, so BB_FILE_PLAIN goes with width 0.
  bool ok = settings.version == BB_FILE_PLAIN ? write_plain(fd, ending, settings) : write_blocks(fd, ending, settings);
  return finish_pending(fd, ok, final_path, error);
}

// Points into the shared buffer, so the text changes when a write starts or ends; copy it to keep
// it.
const char *bb_file_pending() { return pending_path; }

int bb_file_only_side(const std::string &path, const BbEnding &ending) {
  std::vector<uint8_t> buffer(1 << 16);
  BbTable table;
  // -1 stands for a file that is not sound as well as for one with both sides.
  if (!open_sound(path, ending, table, buffer.data(), buffer.size())) return -1;
  int side = table.only_side;
  bb_file_close(table);
  return side;
}

namespace {

// The file of one side to move: the header saying so, that side's entries of
// the index (sizes and checks as they were), a new checksum, its blocks.
bool write_one_side(int fd, const BbTable &table, int side) {
  uint32_t per_side = table.blocks_per_side;
  std::size_t entries = std::size_t{per_side} * INDEX_ENTRY_BYTES;
  std::vector<uint8_t> front(BB_HEADER_BYTES + BLOCK_HEADER_BYTES + entries + 8);
  header_of(table.ending, BB_FILE_BLOCKS, table.width, true, front.data(), side);
  block_header(table.ending, table.width, front.data() + BB_HEADER_BYTES);
  uint8_t *index = front.data() + BB_HEADER_BYTES + BLOCK_HEADER_BYTES;
  // Black's entries follow White's, so `side * entries` skips none or all of White's. The table
  // must store both sides.
  if (!read_all(table.fd, BB_HEADER_BYTES + BLOCK_HEADER_BYTES + static_cast<uint64_t>(side) * entries, index, entries))
    return false;
  put64(index + entries, bb_checksum(BB_CHECKSUM_START, front.data(), front.size() - 8));
  if (!write_all(fd, front.data(), front.size())) return false;
  // White's last block end is also where Black's data starts. With two blocks a side and sizes
  // 100, 200, 50 and 60, White has 300 bytes and Black 410 - 300 = 110.
  uint64_t white = table.block_end[per_side - 1];
  uint64_t at = table.data_start + (side == 0 ? 0 : white);
  uint64_t left = side == 0 ? white : table.block_end[2 * per_side - 1] - white;
  std::vector<uint8_t> chunk(WRITE_CHUNK);
  while (left > 0) {
    std::size_t size = left < WRITE_CHUNK ? static_cast<std::size_t>(left) : WRITE_CHUNK;
    // The blocks are copied still compressed and are not checked here; damage in one stays for
    // bb_block_read to find.
    if (!read_all(table.fd, at, chunk.data(), size) || !write_all(fd, chunk.data(), size)) return false;
    at += size;
    left -= size;
  }
  return true;
}

}  // namespace

bool dtz_file_keep_one_side(const std::string &path, const BbEnding &ending, std::string &error) {
  BbTable table;
  uint8_t unused[8];
  // Eight bytes are enough because the buffer serves plain files, and open_file refuses those
  // under this suffix.
  if (!bb_file_suffixed(path.c_str(), DTZ_FILE_SUFFIX) || !open_sound(path, ending, table, unused, sizeof unused)) {
    error = path + ": not a sound distance-to-zeroing file";
    return false;
  }
  // A file already cut to one side is left as it is and counts as success.
  if (table.only_side >= 0) {
    bb_file_close(table);
    return true;
  }
  uint32_t per_side = table.blocks_per_side;
  uint64_t white = table.block_end[per_side - 1], black = table.block_end[2 * per_side - 1] - white;
  std::size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
  int fd = -1;
  bool ok = create_pending(directory, ending, DTZ_FILE_SUFFIX, fd, error);
  if (!ok) {
    bb_file_close(table);
    return false;
  }
  // Keeps the side that takes fewer compressed bytes, White's when they are equal: with 300
  // against 110, Black's.
  ok = write_one_side(fd, table, black < white ? 1 : 0);
  // The source can be closed once its blocks are copied; the rename in finish_pending then puts
  // the new file in its place, or on failure leaves the old one there.
  bb_file_close(table);
  return finish_pending(fd, ok, path, error);
}
