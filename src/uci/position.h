// SPDX-License-Identifier: GPL-3.0-or-later
// The `position` and `go` commands.
#pragma once

void uci_position(const char *line);
void parse_go(const char *line);
