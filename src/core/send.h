// SPDX-License-Identifier: GPL-3.0-or-later
// The one way out to the GUI: every line addressed to it goes through uci_send.
#pragma once

// Writes the formatted text and a line end as one write on standard output.
void uci_send(const char *format, ...) __attribute__((format(printf, 1, 2)));

// While set, uci_send writes nothing (developer tools that search quietly).
extern bool uci_output_muted;
