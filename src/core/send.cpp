// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/send.h"

#include <cstdarg>
#include <cstdio>

bool uci_output_muted = false;

namespace {

constexpr int OUTPUT_BUFFER_SIZE = 4096;

}  // namespace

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
