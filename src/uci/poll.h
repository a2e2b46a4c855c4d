// SPDX-License-Identifier: GPL-3.0-or-later
// The one call from the search back up into the front end.
#pragma once

// Dispatches the commands waiting on standard input through the command loop,
// until one of them stops the search. The search calls it every 10000 nodes:
// stop, ponderhit, isready, uci and quit must be answered while it runs, and
// only the front end knows the commands.
void uci_dispatch_pending();
