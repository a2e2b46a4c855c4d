// SPDX-License-Identifier: GPL-3.0-or-later
// King-safety measures: pawn shelter, pawn storm and the king-zone reach of a piece.
#pragma once

#include "board/board.h"

// Shelter of the king of `colour` where it stands (0 counts as 11).
int king_shelter_now(const Board &board, int colour);
// The better of the current shelter and the shelters behind the castling moves still allowed.
int king_shelter_best(const Board &board, int colour, int shelter_now);
// Storm of the opponent's pawns on the king's file and its neighbours, in units of `unit`.
int king_storm(const Board &board, int colour, int unit);
