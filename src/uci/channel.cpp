// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/uci.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "core/util.h"

UciState uci_state;
Board uci_board;

namespace {

// True when glibc's read buffer for standard input still holds characters.
bool stdin_buffer_holds_input() { return stdin->_IO_read_ptr < stdin->_IO_read_end; }

}  // namespace

void uci_read_line(char *buffer) {
  if (!my_file_read_line(buffer, stdin)) std::exit(0);
}

bool stdin_has_input() {
  if (stdin_buffer_holds_input()) return true;
  // Pending bytes, a closed pipe and an error all count: the next read then
  // meets a line or the end of input.
  pollfd descriptor = {STDIN_FILENO, POLLIN, 0};
  int ready = poll(&descriptor, 1, 0);
  if (ready < 0) return true;
  return ready > 0 && (descriptor.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}
