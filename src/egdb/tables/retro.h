// SPDX-License-Identifier: GPL-3.0-or-later
// Retrograde analysis of one ending, and the check of a finished table.
//
// Both share the work of one ending among threads: every pass over the
// positions is cut into chunks that the threads take in turn, so the memory stays
// that of one ending. What a pass decides does not depend on the order of its
// chunks, so every number of threads writes the same file.
#pragma once

#include <cstdint>
#include <string>

#include "egdb/tables/table_set.h"

// Endings a position of this one turns into by a capture or a promotion (bare
// kings left out), each once, as their tables store them.
int bb_successors(const BbEnding &ending, BbSignature *out, int capacity);

// The tables a distance-to-mate solve or check reads: those of bb_successors,
// and the smaller ones these turn into by captures (their codes are read with a
// look at the captures), each once.
int dtm_needed(const BbEnding &ending, BbSignature *out, int capacity);

struct BbGenerateSettings {
  int jobs = 1;
  uint32_t version = BB_FILE_BLOCKS;
  // Distances to mate as well: the successors' tables are then distance-to-mate
  // tables, and the solve writes the ending's bitbase and distance-to-mate files.
  bool dtm = false;
  // Where progress goes: lines that stand, and passing ones (a pass done) that
  // a terminal may overwrite. Null: the standing lines to stderr.
  void (*report)(void *context, const char *line, bool passing) = nullptr;
  void *context = nullptr;
};

// Sends one progress line (`passing`: one a terminal may overwrite) where the
// settings say.
void bb_report_line(const BbGenerateSettings &settings, bool passing, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Solves the ending from the tables of its successors (all in `tables`) and writes
// its file (or files) into the directory.
bool bb_generate(const BbEnding &ending, const BbTables &tables, const std::string &directory,
                 const BbGenerateSettings &settings, std::string &error);

// Checks every position of the table (which must be in `tables`, whole in memory,
// together with its successors): the stored value must be the best over the
// legal moves, with mate and stalemate at the leaves, and (version 1) illegal
// where no position is.
bool bb_verify(const BbTable &table, const BbTables &tables, int jobs, uint64_t &passed, uint64_t &failed,
               std::string &error);

// Checks every legal position of a distance-to-mate table (in `tables`, whole in
// memory, with the tables it turns into): its distance must follow from its legal
// moves (0 when mated, the winner's best child's + 1, the loser's longest child's
// + 1, a draw where no win is forced, stalemate a draw), and its win, draw or
// loss must be the bitbase's when one is given (whole in memory).
bool dtm_verify(const BbTable &table, const BbTables &tables, const BbTable *bitbase, int jobs, uint64_t &passed,
                uint64_t &failed, std::string &error);
