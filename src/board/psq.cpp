// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/psq.h"

// Filled by the evaluation's table builder; zero until then.
int16_t psq_opening[12][64];
int16_t psq_endgame[12][64];
