// SPDX-License-Identifier: GPL-3.0-or-later
// The process: start-up, the command loop, its guards and the input channel.
#pragma once

struct Board;

struct UciState {
  bool engine_ready;
  bool search_running;
  bool hold_bestmove;
  bool bestmove_pending;
};

extern UciState uci_state;
// The current position, set by `position` and searched by `go`.
extern Board uci_board;

extern const char *const ENGINE_NAME;
extern const char *const ENGINE_AUTHOR;

[[noreturn]] void uci_main();
void startup_tables();
[[noreturn]] void uci_loop();
void uci_command();
void uci_read_line(char *buffer);
void uci_ensure_initialised();
void uci_initialise();
void uci_option_changed(const char *name);
bool stdin_has_input();
// The option commands: `setoption` and the option lines of `uci`.
void uci_setoption(const char *line);
void option_print_all();
