// SPDX-License-Identifier: GPL-3.0-or-later
// Distance to zeroing under the fifty-move rule: the solve of one ending and the
// check of a finished table.
//
// A zeroing move (a capture, a promotion or a pawn move) starts the count
// afresh, so only the class of the position it leads to matters: a win or loss
// within the rule, a cursed win or blessed loss, or a draw. Captures and
// promotions lead into the smaller tables, read first; a pawn push stays in the
// ending but moves its pawns on, so the ending is solved by the advancement of
// its pawns, the most advanced first, and every push's target is final when a
// position is looked at. Within one pawn placement the solve is a retrograde
// analysis over the other men's moves, the zeroing moves its exits.
//
// The win or loss without the rule comes from the ending's bitbase: a win that
// cannot be forced within the rule is a cursed win, a loss the opponent cannot
// force within it a blessed loss.
#pragma once

#include <cstdint>
#include <string>

#include "egdb/tables/retro.h"

// Solves the ending from its bitbase (whole in memory) and the distance-to-
// zeroing tables of its successors (bb_successors, all in `tables`, whole in
// memory) and writes its .qdtz file into the directory.
bool dtz_generate(const BbEnding &ending, const BbTable &bitbase, const BbTables &tables,
                  const std::string &directory, const BbGenerateSettings &settings, std::string &error);

// Checks every legal position of a distance-to-zeroing table (in `tables`, whole
// in memory, with its successors' tables): its code must follow from its legal
// moves, and its win, draw or loss without the rule must be the bitbase's.
bool dtz_verify(const BbTable &table, const BbTables &tables, const BbTable &bitbase, int jobs, uint64_t &passed,
                uint64_t &failed, std::string &error);
