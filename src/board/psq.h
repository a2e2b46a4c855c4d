// SPDX-License-Identifier: GPL-3.0-or-later
// The piece-square table whose running sums the board keeps: an opening and an
// endgame value per 12-kind index and square, White positive (Black entries are
// White's mirrored and negated). Built by the evaluation's psq_build.
#pragma once

#include <cstdint>

extern int16_t psq_opening[12][64];
extern int16_t psq_endgame[12][64];
