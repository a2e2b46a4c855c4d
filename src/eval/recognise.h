// SPDX-License-Identifier: GPL-3.0-or-later
// Draw recognition: lowers the scale factors of endings known to be drawish.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "eval/material.h"
#include "eval/pawns.h"

// Each rule that holds sets scale[colour] to its value, a later rule replacing an
// earlier one; the caller then keeps the lower of that and the material entry's factor.
void eval_recognise_draws(const Board &board, const MaterialEntry &material, const PawnEntry &pawns, int scale[2]);
// True when the side has a bishop on a square of the same colour as `cell`.
bool eval_bishop_covers(const Board &board, int colour, int cell);
