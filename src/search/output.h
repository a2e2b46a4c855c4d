// SPDX-License-Identifier: GPL-3.0-or-later
// The lines the engine prints about a search.
#pragma once

struct Board;

// Mate distance in moves of a score (negative: the engine is mated), 0 for other scores.
int score_mate_distance(int v);
// "score cp N" or "score mate N" with the bound word; false for an unknown bound.
bool score_text(int score, int bound, char *buffer, int size);
// The best line of BestLine (used for a book move).
void search_print_best();
// The periodic progress line and the hash-use line.
void search_send_progress();
// The final lines of a search of the root position: progress, hash use and bestmove.
void uci_send_bestmove(const Board &root);
