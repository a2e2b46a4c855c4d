// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/egbb/bb_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "egdb/egbb/bb_index.h"

namespace {

// Builds, checks, maps and writes bitbase files. Writing and checking share the same header
// builder, size arithmetic and checksum, so a file is accepted only if its layout agrees byte for
// byte with what would be written for that ending. A reader goes through size, header and checksum
// before the file is mapped, and probes then read the values straight from the mapping. A writer
// streams both sides through one chunk buffer into a temporary file, whose path is held in a
// process-wide buffer, so only one write may run at a time.
constexpr char MAGIC[8] = {'Q', 'V', 'B', 'I', 'T', 'B', 'A', 'S'};
constexpr uint32_t SIDES_STORED = 2;
constexpr uint32_t STRONG_SIDE_WHITE = 0;
constexpr std::size_t WRITE_CHUNK = 1 << 20;

// Empty whenever no file is being written.
char pending_path[4096];

void put32(uint8_t *at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
void put64(uint8_t *at, uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint64_t get64(const uint8_t *at) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
  return value;
}

// write may take only part of the bytes, so the rest is offered again; an interrupted call is
// retried, and a call that makes no progress counts as failure.
bool write_all(int fd, const uint8_t *bytes, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Reads at explicit offsets, leaving the descriptor's own position alone. Reaching the end of the
// file before size bytes have arrived is a failure.
bool read_all(int fd, uint64_t offset, uint8_t *bytes, std::size_t size) {
  while (size > 0) {
    ssize_t got = pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// Header, values and checksum of the file open on fd, read through the buffer.
bool contents_sound(int fd, const BbEnding &ending, uint8_t *buffer, std::size_t buffer_bytes) {
  uint8_t expected[BB_HEADER_BYTES];
  uint8_t header[BB_HEADER_BYTES];
  bb_file_header(ending, expected);
  // The whole header must match, so another version, index scheme or ending name is refused before
  // any values are read.
  if (!read_all(fd, 0, header, BB_HEADER_BYTES) || std::memcmp(header, expected, BB_HEADER_BYTES) != 0)
    return false;
  uint64_t state = bb_checksum(BB_CHECKSUM_START, header, BB_HEADER_BYTES);
  uint64_t end = BB_HEADER_BYTES + 2 * bb_side_bytes(ending);
  for (uint64_t at = BB_HEADER_BYTES; at < end;) {
    // Each piece must be a multiple of 8 bytes, or bb_checksum would skip its tail; the values are
    // padded to 8, so the last piece is one too. An empty buffer would never advance.
    std::size_t size = end - at < buffer_bytes ? static_cast<std::size_t>(end - at) : buffer_bytes;
    if (!read_all(fd, at, buffer, size)) return false;
    state = bb_checksum(state, buffer, size);
    at += size;
  }
  uint8_t stored[8];
  return read_all(fd, end, stored, 8) && get64(stored) == state;
}

}  // namespace

// Rounds up to whole 8-byte words of 32 positions: 33 positions give 64 / 32 * 8 = 16 bytes, of
// which 9 hold values.
uint64_t bb_side_bytes(const BbEnding &ending) { return (bb_positions(ending) + 31) / 32 * 8; }

uint64_t bb_file_bytes(const BbEnding &ending) { return BB_HEADER_BYTES + 2 * bb_side_bytes(ending) + 8; }

// Clearing first supplies the NUL padding after the name, which has to fit in the 12 bytes before
// the signature.
void bb_file_header(const BbEnding &ending, uint8_t *header) {
  std::memset(header, 0, BB_HEADER_BYTES);
  std::memcpy(header, MAGIC, 8);
  put32(header + 8, BB_FILE_VERSION);
  put32(header + 12, BB_HEADER_BYTES);
  std::memcpy(header + 16, ending.name, std::strlen(ending.name));
  put32(header + 28, ending.signature);
  put32(header + 32, BB_INDEX_SCHEME);
  put32(header + 36, static_cast<uint32_t>(bb_king_pairs(ending.pawns)));
  put64(header + 40, bb_positions(ending));
  put64(header + 48, bb_side_bytes(ending));
  put32(header + 56, SIDES_STORED);
  put32(header + 60, STRONG_SIDE_WHITE);
}

// Chaining calls gives the same result as one call over the joined bytes, provided each piece but
// the last is a multiple of 8 long. Trailing bytes short of a word are ignored.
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

bool bb_file_suffixed(const char *file_name) {
  std::size_t length = std::strlen(file_name), suffix = std::strlen(BB_FILE_SUFFIX);
  // The strict comparison refuses a bare suffix with no ending name before it.
  return length > suffix && std::strcmp(file_name + length - suffix, BB_FILE_SUFFIX) == 0;
}

bool bb_file_names_ending(const char *file_name, BbEnding &ending) {
  if (!bb_file_suffixed(file_name)) return false;
  std::size_t stem = std::strlen(file_name) - std::strlen(BB_FILE_SUFFIX);
  // Leaves room for the terminating NUL in name.
  if (stem >= BB_NAME_BYTES) return false;
  char name[BB_NAME_BYTES];
  std::memcpy(name, file_name, stem);
  name[stem] = 0;
  // Parsing alone is not enough: the text must also equal the name the parsed ending carries.
  return bb_ending_parse(name, ending) == BB_PARSE_OK && std::strcmp(name, ending.name) == 0;
}

bool bb_file_map(const std::string &path, const BbEnding &ending, BbMapped &mapped, uint8_t *buffer,
                 std::size_t buffer_bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status;
  // The size test comes first because it is cheap and spares reading a file of the wrong length.
  bool sound = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
               static_cast<uint64_t>(status.st_size) == bb_file_bytes(ending) &&
               contents_sound(fd, ending, buffer, buffer_bytes);
  // Stays MAP_FAILED when the checks fail, so one test below covers both that and a failed mmap.
  void *base = MAP_FAILED;
  if (sound) base = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_SHARED, fd, 0);
  // The mapping outlives the descriptor.
  close(fd);
  if (base == MAP_FAILED) return false;
  // Probes jump about the file: read no pages ahead of them.
  madvise(base, static_cast<std::size_t>(status.st_size), MADV_RANDOM);
  mapped.ending = ending;
  mapped.base = base;
  mapped.size = static_cast<std::size_t>(status.st_size);
  const uint8_t *values = static_cast<const uint8_t *>(base) + BB_HEADER_BYTES;
  mapped.values[0] = values;
  mapped.values[1] = values + bb_side_bytes(ending);
  return true;
}

// Clearing base makes a second call harmless; base must be null or a live mapping on entry.
void bb_file_unmap(BbMapped &mapped) {
  if (mapped.base != nullptr) munmap(mapped.base, mapped.size);
  mapped.base = nullptr;
  mapped.values[0] = mapped.values[1] = nullptr;
}

bool bb_file_write(const std::string &directory, const BbEnding &ending, BbValueSource values, void *context,
                   std::string &error) {
  std::string final_path = bb_file_path(directory, ending);
  // The same directory keeps the rename within one file system, the process id keeps concurrent
  // generators apart, and the .tmp ending stops bb_file_suffixed from accepting a partial file.
  std::snprintf(pending_path, sizeof pending_path, "%s/.%s%s.%ld.tmp", directory.c_str(), ending.name,
                BB_FILE_SUFFIX, static_cast<long>(getpid()));
  int fd = open(pending_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot create " + std::string(pending_path) + ": " + std::strerror(errno);
    pending_path[0] = 0;
    return false;
  }
  std::vector<uint8_t> buffer(WRITE_CHUNK);
  uint8_t *chunk = buffer.data();
  uint8_t header[BB_HEADER_BYTES];
  bb_file_header(ending, header);
  uint64_t state = bb_checksum(BB_CHECKSUM_START, header, BB_HEADER_BYTES);
  bool ok = write_all(fd, header, BB_HEADER_BYTES);
  // Bytes that really hold values, without the padding counted by bb_side_bytes.
  uint64_t packed = (bb_positions(ending) + 3) / 4;
  for (int side = 0; side < 2 && ok; ++side) {
    for (uint64_t at = 0; at < bb_side_bytes(ending) && ok; at += WRITE_CHUNK) {
      uint64_t left = bb_side_bytes(ending) - at;
      std::size_t size = left < WRITE_CHUNK ? static_cast<std::size_t>(left) : WRITE_CHUNK;
      // Zeroes the padding, which the source never fills but which is both written and
      // checksummed.
      std::memset(chunk, 0, size);
      if (at < packed)
        values(context, side, at, chunk, static_cast<std::size_t>(packed - at < size ? packed - at : size));
      state = bb_checksum(state, chunk, size);
      ok = write_all(fd, chunk, size);
    }
  }
  uint8_t trailer[8];
  put64(trailer, state);
  ok = ok && write_all(fd, trailer, 8);
  // A delayed write error can surface only at close, so it is checked before the rename puts the
  // file under its final name.
  if (close(fd) != 0) ok = false;
  if (ok && rename(pending_path, final_path.c_str()) != 0) ok = false;
  if (!ok) {
    error = "cannot write " + final_path + ": " + std::strerror(errno);
    unlink(pending_path);
  }
  // Cleared only after the rename or unlink, so the path stays available while the temporary file
  // may exist.
  pending_path[0] = 0;
  return ok;
}

const char *bb_file_pending() { return pending_path; }
