#include "uci/uci.h"

#include <poll.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "uci/util.h"

UciState uci_state;
Board uci_board;
bool uci_output_muted = false;

namespace {

constexpr int OUTPUT_BUFFER_SIZE = 4096;

// True when glibc's read buffer for standard input still holds characters.
bool stdin_buffer_holds_input() { return stdin->_IO_read_ptr < stdin->_IO_read_end; }

}  // namespace

void uci_read_line(char *buffer) {
  if (!my_file_read_line(buffer, stdin)) std::exit(0);
}

void uci_send(const char *format, ...) {
  if (uci_output_muted) return;
  char buffer[OUTPUT_BUFFER_SIZE + 1];
  std::va_list args;
  va_start(args, format);
  int length = std::vsnprintf(buffer, OUTPUT_BUFFER_SIZE, format, args);
  va_end(args);
  if (length < 0) return;
  if (length > OUTPUT_BUFFER_SIZE - 1) length = OUTPUT_BUFFER_SIZE - 1;
  buffer[length] = '\n';
  // One write per line, so that a line leaves at once and whole.
  std::fwrite(buffer, 1, static_cast<std::size_t>(length) + 1, stdout);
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
