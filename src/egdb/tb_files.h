// SPDX-License-Identifier: GPL-3.0-or-later
// Which table files under the tablebase directories may be handed on to the code
// that reads them, and the private folder through which they are handed on.
//
// Whatever lies under a table's name is suspect: a FIFO blocks whoever opens it,
// a device streams without end, and a damaged header makes a reader allocate and
// seek by the sizes it names. So a file is handed on only when it is a regular
// file whose header reads as a sound table, and the reader is shown nothing but
// a folder of links to those very files.
#pragma once

#include <string>
#include <vector>

// Longest table file name kept in a folder, terminator included.
constexpr int TB_FILES_NAME_LIMIT = 16;
constexpr int TB_FILES_LIMIT = 512;

// The directories of a path list (';'-separated, blanks around each dropped;
// empty or "<empty>" for none), every one of them in order.
std::vector<std::string> tb_files_directories(const char *paths);

// A temporary directory of links, one per table file that passed, each leading
// to the very file that was checked: through its open descriptor under /proc,
// else by a hard link to it, else by its absolute name once that is seen to name
// the same file. It is removed again by tb_files_folder_remove, only by the
// process that made it, and also when that process ends by a signal it can
// catch (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE). While it lasts its maker
// holds a lock on the file TB_FILES_LOCK_NAME in it; a folder whose lock anyone
// can take is left over from an engine that no longer runs.
struct TbFolder {
  char path[256];  // empty when there is no folder
  int owner;       // process id of its maker
  int directory_fd;
  int lock_fd;
  int count;
  int fds[TB_FILES_LIMIT];
  char names[TB_FILES_LIMIT][TB_FILES_NAME_LIMIT];
};

constexpr const char *TB_FILES_FOLDER_PREFIX = "quarvel-tables-";
constexpr const char *TB_FILES_LOCK_NAME = "owner.lock";

// True when the open file's bytes form a sound compressed table: a block index
// right after the fixed header, whose first entry is the index's own end, whose
// entries rise strictly and whose blocks all lie within the file.
bool tb_files_header_sound(int fd);
// Opens the file when it is a regular file (or a link to one) with a sound
// table header; its descriptor, else -1. Nothing blocks on the way.
int tb_files_open_table(const std::string &file);

// Makes an empty folder under $TMPDIR, or /tmp, and takes its lock; false when
// none can be made.
bool tb_files_folder_create(TbFolder &folder);
// Links the open file, opened by the name `file`, into the folder under the
// name and keeps its descriptor; false (the descriptor closed) when it cannot.
bool tb_files_folder_add(TbFolder &folder, const char *name, int fd, const std::string &file);
// Removes the links and the folder and closes the files; nothing when there is
// no folder or another process made it.
void tb_files_folder_remove(TbFolder &folder);
// Removes the folders under $TMPDIR, or /tmp, that this user's engines left
// when they ended without removing them (killed, or the machine stopped): only
// those whose lock no running engine holds. Returns how many went.
int tb_files_remove_stale_folders();
