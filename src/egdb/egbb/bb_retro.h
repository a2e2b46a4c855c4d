// SPDX-License-Identifier: GPL-3.0-or-later
// Retrograde analysis of one ending, and the check of a finished table.
#pragma once

#include <cstdint>
#include <string>

#include "egdb/egbb/bb_tables.h"

// Endings a position of this one turns into by a capture or a promotion (bare
// kings left out), each once, as their tables store them.
int bb_successors(const BbEnding &ending, BbSignature *out, int capacity);

// Solves the ending from the tables of its successors (all in `tables`) and writes
// its file into the directory. Progress goes to stderr.
bool bb_generate(const BbEnding &ending, const BbTables &tables, const std::string &directory, std::string &error);

// Checks every position of the table (which must be in `tables` together with its
// successors): the stored value must be the best over the legal moves, with mate
// and stalemate at the leaves, and illegal where no position is.
bool bb_verify(const BbMapped &table, const BbTables &tables, uint64_t &passed, uint64_t &failed,
               std::string &error);
