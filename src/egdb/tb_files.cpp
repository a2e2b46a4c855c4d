// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/tb_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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
constexpr const char *FOLDER_NAME_PATTERN = "XXXXXX";
// The signals that end the engine by default and can be caught: the folders go
// before the signal's usual ending.
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE};
constexpr int LIVE_FOLDER_LIMIT = 4;
constexpr int CREATE_TRIES = 8;
constexpr int SWEEP_PASSES = 3;

// The folders this process made and has not removed yet, for the signal handler.
TbFolder *live_folders[LIVE_FOLDER_LIMIT];
bool handlers_installed = false;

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

sigset_t ending_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : ENDING_SIGNALS) sigaddset(&set, number);
  return set;
}

// A folder changes with the ending signals held back, so that the handler
// always finds it whole: every name it lists is linked, every link listed.
void hold_ending_signals(sigset_t &saved) {
  sigset_t set = ending_signal_set();
  sigprocmask(SIG_BLOCK, &set, &saved);
}

void release_ending_signals(const sigset_t &saved) { sigprocmask(SIG_SETMASK, &saved, nullptr); }

// Only calls that are safe in a signal handler: the names were all written
// before the signal could come.
void unlink_folder(const TbFolder &folder) {
  for (int i = 0; i < folder.count; ++i) unlinkat(folder.directory_fd, folder.names[i], 0);
  unlinkat(folder.directory_fd, TB_FILES_LOCK_NAME, 0);
  rmdir(folder.path);
}

void on_ending_signal(int number) {
  // A child of the engine inherits the handler but not the folders.
  int self = static_cast<int>(getpid());
  for (TbFolder *folder : live_folders)
    if (folder != nullptr && folder->owner == self && folder->path[0] != '\0') unlink_folder(*folder);
  struct sigaction usual;
  std::memset(&usual, 0, sizeof usual);
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  sigaction(number, &usual, nullptr);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, number);
  raise(number);
  sigprocmask(SIG_UNBLOCK, &own, nullptr);
}

void install_handlers() {
  if (handlers_installed) return;
  handlers_installed = true;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_ending_signal;
  action.sa_mask = ending_signal_set();
  for (int number : ENDING_SIGNALS) {
    struct sigaction old;
    // A signal ignored from the start (nohup, a GUI that ignores SIGPIPE for
    // its engines) stays ignored.
    if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
  }
}

bool register_live(TbFolder &folder) {
  for (TbFolder *&slot : live_folders)
    if (slot == nullptr) {
      slot = &folder;
      return true;
    }
  return false;
}

void unregister_live(const TbFolder &folder) {
  for (TbFolder *&slot : live_folders)
    if (slot == &folder) slot = nullptr;
}

void close_descriptor(int &fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// One try at a new folder holding its lock. A sweeping engine may take the
// lock between the folder's making and ours and remove the folder: then the
// folder is seen to be gone once the lock is ours, and false says try again.
bool make_locked_folder(TbFolder &folder, const std::string &base) {
  std::snprintf(folder.path, sizeof folder.path, "%s/%s%s", base.c_str(), TB_FILES_FOLDER_PREFIX,
                FOLDER_NAME_PATTERN);
  if (mkdtemp(folder.path) == nullptr) return false;
  folder.directory_fd = open(folder.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder.directory_fd >= 0)
    folder.lock_fd =
        openat(folder.directory_fd, TB_FILES_LOCK_NAME, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // A file system without locks gives a folder that no sweeper can lock either.
  if (folder.lock_fd >= 0) flock(folder.lock_fd, LOCK_EX);
  struct stat lock_info;
  struct stat directory_info;
  bool folder_there = folder.directory_fd >= 0 && fstat(folder.directory_fd, &directory_info) == 0 &&
                      directory_info.st_nlink > 0;
  if (folder_there && folder.lock_fd >= 0 && fstat(folder.lock_fd, &lock_info) == 0 && lock_info.st_nlink > 0)
    return true;
  if (folder_there) unlink_folder(folder);
  close_descriptor(folder.lock_fd);
  close_descriptor(folder.directory_fd);
  return false;
}

// True when the folder's entry `name` is the file that was checked, following
// a symbolic link when asked (stat never opens, so nothing blocks).
bool names_checked_file(int directory_fd, const char *name, const struct stat &checked, bool follow) {
  struct stat info;
  return fstatat(directory_fd, name, &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
         info.st_dev == checked.st_dev && info.st_ino == checked.st_ino;
}

// Puts under `name` in the folder an entry that opens the checked file: the
// link to its open descriptor resolves in the engine and in a child of it,
// which holds the same descriptors. Without /proc a hard link is the file itself
// for as long as it lasts, but cannot cross file systems nor, with protected
// hard links, reach another user's file; the last way is the file's absolute
// name, seen now to name the checked file.
bool link_checked_file(int directory_fd, const char *name, int fd, const std::string &file) {
  struct stat checked;
  if (fstat(fd, &checked) != 0) return false;
  char target[64];
  std::snprintf(target, sizeof target, "/proc/self/fd/%d", fd);
  if (symlinkat(target, directory_fd, name) == 0) {
    if (names_checked_file(directory_fd, name, checked, true)) return true;
    unlinkat(directory_fd, name, 0);
  }
  if (linkat(AT_FDCWD, file.c_str(), directory_fd, name, AT_SYMLINK_FOLLOW) == 0) {
    if (names_checked_file(directory_fd, name, checked, false)) return true;
    unlinkat(directory_fd, name, 0);
  }
  char *absolute = realpath(file.c_str(), nullptr);
  bool linked = absolute != nullptr && symlinkat(absolute, directory_fd, name) == 0;
  std::free(absolute);
  if (linked && names_checked_file(directory_fd, name, checked, true)) return true;
  if (linked) unlinkat(directory_fd, name, 0);
  return false;
}

// Empties a stale folder: links, hard links and the lock file, nothing below it.
void empty_folder(int folder_fd) {
  int listing_fd = dup(folder_fd);
  DIR *listing = listing_fd >= 0 ? fdopendir(listing_fd) : nullptr;
  if (listing == nullptr) {
    if (listing_fd >= 0) close(listing_fd);
    return;
  }
  // Names removed while the listing is read may hide others: read it again.
  for (int pass = 0; pass < SWEEP_PASSES; ++pass) {
    bool removed = false;
    rewinddir(listing);
    while (dirent *item = readdir(listing)) {
      if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
      removed |= unlinkat(folder_fd, item->d_name, 0) == 0;
    }
    if (!removed) break;
  }
  closedir(listing);
}

// True for a name mkdtemp gives a folder of ours.
bool folder_name(const char *name) {
  std::size_t prefix = std::strlen(TB_FILES_FOLDER_PREFIX);
  return std::strncmp(name, TB_FILES_FOLDER_PREFIX, prefix) == 0 &&
         std::strlen(name) == prefix + std::strlen(FOLDER_NAME_PATTERN);
}

// Removes the folder `name` under the base directory when it is this user's,
// has a lock file and nobody holds its lock.
bool remove_when_stale(int base_fd, const char *name) {
  int folder_fd = openat(base_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder_fd < 0) return false;
  struct stat info;
  bool removed = false;
  int lock_fd = -1;
  if (fstat(folder_fd, &info) == 0 && info.st_uid == geteuid())
    lock_fd = openat(folder_fd, TB_FILES_LOCK_NAME, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat lock_info;
  if (lock_fd >= 0 && fstat(lock_fd, &lock_info) == 0 && S_ISREG(lock_info.st_mode) &&
      flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
    empty_folder(folder_fd);
    removed = unlinkat(base_fd, name, AT_REMOVEDIR) == 0;
  }
  // The lock goes only once the folder has: its maker, should it still be
  // taking it, then sees the folder gone.
  if (lock_fd >= 0) close(lock_fd);
  close(folder_fd);
  return removed;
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
  folder.directory_fd = -1;
  folder.lock_fd = -1;
  folder.path[0] = '\0';
  std::string base = temporary_directory();
  sigset_t saved;
  hold_ending_signals(saved);
  install_handlers();
  bool made = false;
  if (register_live(folder)) {
    for (int attempt = 0; attempt < CREATE_TRIES && !made; ++attempt) made = make_locked_folder(folder, base);
    if (!made) {
      unregister_live(folder);
      folder.path[0] = '\0';
    }
  }
  release_ending_signals(saved);
  return made;
}

bool tb_files_folder_add(TbFolder &folder, const char *name, int fd, const std::string &file) {
  bool fits = folder.path[0] != '\0' && folder.count < TB_FILES_LIMIT && std::strlen(name) < TB_FILES_NAME_LIMIT;
  sigset_t saved;
  hold_ending_signals(saved);
  bool linked = fits && link_checked_file(folder.directory_fd, name, fd, file);
  if (linked) {
    folder.fds[folder.count] = fd;
    std::snprintf(folder.names[folder.count], TB_FILES_NAME_LIMIT, "%s", name);
    ++folder.count;
  } else {
    close(fd);
  }
  release_ending_signals(saved);
  return linked;
}

void tb_files_folder_remove(TbFolder &folder) {
  if (folder.path[0] == '\0' || folder.owner != static_cast<int>(getpid())) return;
  sigset_t saved;
  hold_ending_signals(saved);
  unlink_folder(folder);
  for (int i = 0; i < folder.count; ++i) close(folder.fds[i]);
  close_descriptor(folder.lock_fd);
  close_descriptor(folder.directory_fd);
  unregister_live(folder);
  folder.path[0] = '\0';
  folder.count = 0;
  release_ending_signals(saved);
}

int tb_files_remove_stale_folders() {
  DIR *listing = opendir(temporary_directory().c_str());
  if (listing == nullptr) return 0;
  int removed = 0;
  while (dirent *item = readdir(listing))
    if (folder_name(item->d_name)) removed += remove_when_stale(dirfd(listing), item->d_name);
  closedir(listing);
  return removed;
}

std::vector<std::string> tb_files_directories(const char *paths) {
  std::vector<std::string> directories;
  std::string text = paths == nullptr ? "" : paths;
  if (text == "<empty>") return directories;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    std::size_t first = part.find_first_not_of(" \t");
    std::size_t last = part.find_last_not_of(" \t");
    if (first != std::string::npos) directories.push_back(part.substr(first, last - first + 1));
    start = end + 1;
  }
  return directories;
}
