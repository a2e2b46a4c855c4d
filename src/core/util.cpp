// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Does not return, so a caller such as my_malloc needs no path for the failure after it. std::exit
// runs the atexit handlers and static destructors first.
void my_error_exit(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
  std::exit(1);
}

void *my_malloc(std::size_t size) {
  // malloc(0) may return null without having failed; asking for one byte makes null mean failure
  // alone.
  void *memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) my_error_exit("my_malloc(): malloc(): %s\n", std::strerror(errno));
  return memory;
}

void my_free(void *memory) { std::free(memory); }

bool my_file_read_line(char *buffer, std::FILE *file) {
  // A longer line comes back in pieces, the next call going on where this one stopped. A last line
  // without a line feed still counts as a line.
  if (std::fgets(buffer, LINE_BUFFER_SIZE, file) == nullptr) {
    if (std::feof(file)) return false;
    my_error_exit("my_file_read_line(): fgets(): %s\n", std::strerror(errno));
  }
  // Drop carriage returns in place and end the text at the first line feed.
  char *out = buffer;
  // out never overtakes in, so no unread character is overwritten: "a\rb\r\n" becomes "ab".
  for (const char *in = buffer; *in != '\0' && *in != '\n'; ++in) {
    if (*in != '\r') *out++ = *in;
  }
  *out = '\0';
  return true;
}

int my_open_regular_file(const char *name, unsigned long long identity[2]) {
  // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer.
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  int flags = fcntl(fd, F_GETFL);
  // The descriptor reads as usual from here on.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  // Filled only on success; device and inode together tell whether two paths name one file.
  if (identity != nullptr) {
    identity[0] = static_cast<unsigned long long>(info.st_dev);
    identity[1] = static_cast<unsigned long long>(info.st_ino);
  }
  return fd;
}

double my_wall_seconds() {
  std::timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Whole milliseconds, like a tick counter.
  long long ms = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  // 12 s and 345678901 ns give 12345 ms, hence 12.345. Only differences between two readings mean
  // anything.
  return static_cast<double>(ms) * 0.001;
}

double my_cpu_seconds() {
  std::timespec now;
  // Sums the time of all threads, so it can outrun the wall clock.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool text_same(const char *a, const char *b) { return std::strcmp(a, b) == 0; }

bool text_begins(const char *text, const char *prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool text_same_nocase(const char *a, const char *b) {
  for (;; ++a, ++b) {
    // tolower is undefined for negative values, which a plain char may hold.
    int ca = std::tolower(static_cast<unsigned char>(*a));
    int cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb) return false;
    if (ca == '\0') return true;
  }
}
