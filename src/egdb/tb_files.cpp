// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/tb_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/util.h"

namespace {

// The fixed part of a table header; the block index follows it, one
// little-endian 32-bit file offset per block start and one for the end.
constexpr uint64_t HEADER_BYTES = 40;
constexpr uint64_t ENTRY_BYTES = 4;
constexpr int ENTRIES_PER_READ = 1024;
constexpr const char *FOLDER_NAME = "quarvel-tables-XXXXXX";

bool read_entries(int fd, uint64_t first, int count, uint32_t *entries) {
  unsigned char bytes[ENTRIES_PER_READ * ENTRY_BYTES];
  std::size_t size = static_cast<std::size_t>(count) * ENTRY_BYTES;
  if (pread(fd, bytes, size, static_cast<off_t>(HEADER_BYTES + first * ENTRY_BYTES)) != static_cast<ssize_t>(size))
    return false;
  for (int i = 0; i < count; ++i) {
    const unsigned char *b = bytes + i * ENTRY_BYTES;
    entries[i] = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  }
  return true;
}

// The temporary directory named by TMPDIR when it is absolute and short enough
// for the reader's path limit, else /tmp.
std::string temporary_directory() {
  const char *named = std::getenv("TMPDIR");
  if (named != nullptr && named[0] == '/' && std::strlen(named) < 128) return named;
  return "/tmp";
}

}  // namespace

bool tb_files_header_sound(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  uint64_t file_size = static_cast<uint64_t>(info.st_size);
  uint32_t entries[ENTRIES_PER_READ];
  if (file_size < HEADER_BYTES + 2 * ENTRY_BYTES || !read_entries(fd, 0, 1, entries)) return false;
  // The first block starts where the index ends: that fixes the number of blocks.
  uint64_t index_end = entries[0];
  if (index_end > file_size || index_end < HEADER_BYTES + 2 * ENTRY_BYTES ||
      (index_end - HEADER_BYTES) % ENTRY_BYTES != 0)
    return false;
  uint64_t total = (index_end - HEADER_BYTES) / ENTRY_BYTES;
  uint64_t previous = 0;
  for (uint64_t first = 0; first < total; first += ENTRIES_PER_READ) {
    int count = static_cast<int>(total - first < ENTRIES_PER_READ ? total - first : ENTRIES_PER_READ);
    if (!read_entries(fd, first, count, entries)) return false;
    for (int i = 0; i < count; ++i) {
      if ((first > 0 || i > 0) && entries[i] <= previous) return false;
      previous = entries[i];
    }
  }
  return previous <= file_size;
}

int tb_files_open_table(const std::string &file) {
  int fd = my_open_regular_file(file.c_str());
  if (fd >= 0 && !tb_files_header_sound(fd)) {
    close(fd);
    fd = -1;
  }
  return fd;
}

bool tb_files_folder_create(TbFolder &folder) {
  folder.count = 0;
  folder.owner = static_cast<int>(getpid());
  std::snprintf(folder.path, sizeof folder.path, "%s/%s", temporary_directory().c_str(), FOLDER_NAME);
  if (mkdtemp(folder.path) != nullptr) return true;
  folder.path[0] = '\0';
  return false;
}

bool tb_files_folder_add(TbFolder &folder, const char *name, int fd) {
  char link[sizeof folder.path + TB_FILES_NAME_LIMIT + 1];
  char target[64];
  bool fits = folder.path[0] != '\0' && folder.count < TB_FILES_LIMIT && std::strlen(name) < TB_FILES_NAME_LIMIT;
  std::snprintf(link, sizeof link, "%s/%s", folder.path, name);
  // The link resolves in whichever process opens it: the engine, or a child of
  // it, which holds the same descriptors.
  std::snprintf(target, sizeof target, "/proc/self/fd/%d", fd);
  if (!fits || symlink(target, link) != 0) {
    close(fd);
    return false;
  }
  folder.fds[folder.count] = fd;
  std::snprintf(folder.names[folder.count], TB_FILES_NAME_LIMIT, "%s", name);
  ++folder.count;
  return true;
}

void tb_files_folder_remove(TbFolder &folder) {
  if (folder.path[0] == '\0' || folder.owner != static_cast<int>(getpid())) return;
  char link[sizeof folder.path + TB_FILES_NAME_LIMIT + 1];
  for (int i = 0; i < folder.count; ++i) {
    std::snprintf(link, sizeof link, "%s/%s", folder.path, folder.names[i]);
    unlink(link);
    close(folder.fds[i]);
  }
  rmdir(folder.path);
  folder.path[0] = '\0';
  folder.count = 0;
}

int tb_files_directories(const char *paths, std::string directories[TB_FILES_PATH_LIMIT]) {
  int count = 0;
  std::string text = paths == nullptr ? "" : paths;
  if (text == "<empty>") return 0;
  std::size_t start = 0;
  while (start <= text.size() && count < TB_FILES_PATH_LIMIT) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    std::size_t first = part.find_first_not_of(" \t");
    std::size_t last = part.find_last_not_of(" \t");
    if (first != std::string::npos) directories[count++] = part.substr(first, last - first + 1);
    start = end + 1;
  }
  return count;
}
