// SPDX-License-Identifier: GPL-3.0-or-later
// Which registered tables may answer. A table gives the search exact values for
// its positions; where the endings its captures and promotions lead into are not
// answered as well, the search sets those exact values against its own guesses
// of the smaller endings and plays a slower mate for the shortest. So a table
// answers only when every ending it turns into is answered in full, down to
// bare kings.
#pragma once

#include <string>

// Leaves out of both readers every registered table that cannot answer in full:
// one of ours when a table of ours it reads its captures from, or one it
// promotes into, is not ours and whole; one of the library's when an ending it
// turns into is answered by neither (a lone bishop or knight needs no table,
// it is a draw). Returns a one-line note naming the tables left out and the
// missing ones they want, empty when none was left out.
std::string tb_complete_prune();
