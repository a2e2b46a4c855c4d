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

// Longest table file name kept in a folder, terminator included.
constexpr int TB_FILES_NAME_LIMIT = 16;
constexpr int TB_FILES_LIMIT = 512;
constexpr int TB_FILES_PATH_LIMIT = 32;

// The directories of a path list (';'-separated, blanks around each dropped;
// empty or "<empty>" for none), at most TB_FILES_PATH_LIMIT of them.
int tb_files_directories(const char *paths, std::string directories[TB_FILES_PATH_LIMIT]);

// A temporary directory of links, one per table file that passed, each leading
// to the open descriptor of the file that was checked (never back to a path that
// may have changed since). It is removed again by tb_files_folder_remove, and
// only by the process that made it.
struct TbFolder {
  char path[256];  // empty when there is no folder
  int owner;       // process id of its maker
  int count;
  int fds[TB_FILES_LIMIT];
  char names[TB_FILES_LIMIT][TB_FILES_NAME_LIMIT];
};

// True when the open file's bytes form a sound compressed table: a block index
// right after the fixed header, whose first entry is the index's own end, whose
// entries rise strictly and whose blocks all lie within the file.
bool tb_files_header_sound(int fd);
// Opens the file when it is a regular file (or a link to one) with a sound
// table header; its descriptor, else -1. Nothing blocks on the way.
int tb_files_open_table(const std::string &file);

// Makes an empty folder under $TMPDIR, or /tmp; false when none can be made.
bool tb_files_folder_create(TbFolder &folder);
// Links the open file into the folder under the name and keeps its descriptor;
// false (the descriptor closed) when it cannot.
bool tb_files_folder_add(TbFolder &folder, const char *name, int fd);
// Removes the links and the folder and closes the files; nothing when there is
// no folder or another process made it.
void tb_files_folder_remove(TbFolder &folder);
