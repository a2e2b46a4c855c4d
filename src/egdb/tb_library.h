// SPDX-License-Identifier: GPL-3.0-or-later
// The tablebase component: registers the distance-to-mate table files found on a
// path list, keeps their cache and answers probes by table, side and index.
// Tables are named by the material of the side they list first; the other
// colour order is reached by exchanging the colours.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest number of men of a table the component can read.
constexpr int TB_LIBRARY_MAX_MEN = 5;
// Probe value when the component has no answer for the position.
constexpr int TB_LIBRARY_NO_VALUE = -32768;
// En-passant argument of the index when there is no en-passant square.
constexpr int TB_LIBRARY_NO_EP = 64;

// Drops the cache, forgets every table and registers the tables found in the
// directories of `paths` (separated by ';'; empty or "<empty>" for none): of
// each table the first file, in path order, that may be handed on (tb_files.h).
// The library is shown only a private folder of links to those files, so what
// it opens does not depend on how it searches the directories. Returns the
// largest number of men (kings included) of a registered table, 0 if none.
int tb_library_initialise(const char *paths);
// How many tables are registered; their ids are 1 .. that number.
int tb_library_table_count();
// The material of a table (positive id), as tb_library_find_table takes it: the
// counts of the side its name lists first, then the other side's.
void tb_library_table_material(int table, int counts[10]);
// A table's name as its file has it, without the suffix ("kqkr"); empty for no table.
const char *tb_library_table_name(int table);
// Forgets the tables whose entry in `keep` (by id - 1) is false; the ids of the
// others change.
void tb_library_keep(const bool *keep);
// The largest number of men (kings included) of a registered table, 0 if none.
int tb_library_max_men();
// Sets up a cache of `bytes` for the registered tables; false on failure.
bool tb_library_set_cache(std::size_t bytes);
void tb_library_drop_cache();
// counts: White pawns, knights, bishops, rooks, queens, then Black's. Returns a
// table id: positive for that colour order, negative when the colours must be
// exchanged, 0 when no table holds the material.
int tb_library_find_table(const int counts[10]);
// True when table (positive id) can be probed with that side to move (0 White, 1 Black).
bool tb_library_registered(int table, int side);
// Position index from the square arrays of the side the table lists first and of
// the other side (entry kind * 4 + k, kinds 1 pawn .. 6 king), the en-passant square
// (0..63 or TB_LIBRARY_NO_EP) and the exchange flag.
uint64_t tb_library_index(int table, const int *first_squares, const int *second_squares,
                          int ep_square, int exchanged);
// Value for the side to move: 0 draw; a win in p plies 32767 - (p + 1) / 2; a loss
// in p plies p / 2 - 32766; TB_LIBRARY_NO_VALUE when the component cannot tell.
int tb_library_probe(int table, int side, uint64_t index);
