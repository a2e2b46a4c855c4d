// SPDX-License-Identifier: GPL-3.0-or-later
// The option store: all run-time configuration, held as text, and its readers.
#pragma once

struct OptionEntry {
  const char *name;
  bool listed;
  const char *default_value;
  const char *ui_type;
  const char *range_text;
  char *value;
};

constexpr int OPTION_COUNT = 96;

// The rows in table order, followed by a row whose name is empty.
extern OptionEntry option_table[OPTION_COUNT + 1];

void option_defaults();
OptionEntry *option_lookup(const char *name);
bool option_store(const char *name, const char *value);
const char *option_get(const char *name);
bool option_flag(const char *name);
int option_number(const char *name);
// The number held within the row's printed range ("min X max Y"), for readers
// that cannot take every value a GUI may send.
int option_number_in_range(const char *name);
