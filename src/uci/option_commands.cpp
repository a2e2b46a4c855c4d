// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstring>

#include "core/options.h"
#include "core/send.h"
#include "core/util.h"
#include "uci/uci.h"

// Splits a setoption line into name and value, stores the pair, and lists the option table for the
// uci command. Before the engine is ready a change is only stored; afterwards uci_option_changed
// is told as well, so that the loaders run again.
void uci_setoption(const char *line) {
  const char *name_at = std::strstr(line, "name ");
  const char *value_at = std::strstr(line, "value ");
  if (name_at == nullptr || value_at == nullptr || name_at >= value_at) return;
  const char *name_begin = name_at + 5;
  // The character just before "value " (normally the blank) ends the name.
  const char *name_end = value_at - 1;
  // Rejects a missing name: in "name value 3" the name would begin at 5 and end at 4.
  if (name_end < name_begin) return;
  char name[LINE_BUFFER_SIZE];
  std::size_t length = static_cast<std::size_t>(name_end - name_begin);
  std::memcpy(name, name_begin, length);
  name[length] = '\0';
  option_store(name, value_at + 6);
  if (uci_state.engine_ready) uci_option_changed(name);
}

void option_print_all() {
  for (const OptionEntry *row = option_table; row->name[0] != '\0'; ++row) {
    if (!row->listed) continue;
    if (row->range_text[0] != '\0') {
      uci_send("option name %s type %s default %s %s", row->name, row->ui_type, row->value, row->range_text);
    } else {
      uci_send("option name %s type %s default %s", row->name, row->ui_type, row->value);
    }
  }
}
