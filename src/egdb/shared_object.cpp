// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/shared_object.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

#if defined(__x86_64__)
constexpr int MACHINE = EM_X86_64;
#elif defined(__aarch64__)
constexpr int MACHINE = EM_AARCH64;
#else
#error "no loader check for this processor"
#endif

// A short read counts as failure, like an error; pread leaves the descriptor's own file position
// unchanged.
bool read_at(int fd, void *buffer, std::size_t size, uint64_t offset) {
  return pread(fd, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// offset + count * size <= file size, without overflow.
bool within(uint64_t offset, uint64_t count, uint64_t size, uint64_t file_size) {
  if (offset > file_size) return false;
  // The check above keeps the subtraction from wrapping, and size 0 must pass before the division.
  // With 1000 bytes, offset 900 and size 56, 100 / 56 gives 1: one entry fits, two do not.
  return size == 0 || count <= (file_size - offset) / size;
}

bool header_for_this_machine(const Elf64_Ehdr &header) {
  // segments_within steps by sizeof(Elf64_Phdr), so the header must state that same entry size.
  return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
         header.e_ident[EI_DATA] == ELFDATA2LSB && header.e_ident[EI_VERSION] == EV_CURRENT &&
         header.e_type == ET_DYN && header.e_machine == MACHINE && header.e_phentsize == sizeof(Elf64_Phdr) &&
         (header.e_shnum == 0 || header.e_shentsize == sizeof(Elf64_Shdr));
}

bool segments_within(int fd, const Elf64_Ehdr &header, uint64_t file_size) {
  // Bounding the whole table first also keeps the offsets computed in the loop from overflowing.
  if (header.e_phnum == 0 || !within(header.e_phoff, header.e_phnum, sizeof(Elf64_Phdr), file_size)) return false;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    if (!read_at(fd, &segment, sizeof segment, header.e_phoff + i * sizeof(Elf64_Phdr))) return false;
    // Only p_filesz counts: a segment's memory size may be larger, its tail being zero-filled
    // rather than read from the file.
    if (!within(segment.p_offset, 1, segment.p_filesz, file_size)) return false;
  }
  return true;
}

}  // namespace

bool egbb_shared_object_sound(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(sizeof(Elf64_Ehdr))) return false;
  uint64_t file_size = static_cast<uint64_t>(info.st_size);
  Elf64_Ehdr header;
  if (!read_at(fd, &header, sizeof header, 0) || !header_for_this_machine(header)) return false;
  // Without sections the count is 0, yet e_shoff must still not exceed the file size.
  return segments_within(fd, header, file_size) &&
         within(header.e_shoff, header.e_shnum, header.e_shentsize, file_size);
}
