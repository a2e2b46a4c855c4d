// SPDX-License-Identifier: GPL-3.0-or-later
// The request of one `go` line and the limits it leads to.
#pragma once

#include <cstdint>

#include "board/movegen.h"
#include "search/search.h"

struct GoRequest {
  // Seconds; -1.0 when absent. A clock given as a negative number counts as given.
  double wtime;
  double btime;
  double winc;
  double binc;
  double movetime;
  bool wtime_given;
  bool btime_given;
  int movestogo;
  int depth;
  int mate;
  // 0 when absent; a count of 0 or below is no limit either.
  int64_t nodes;
  bool infinite;
  bool ponder;
  MoveList searchmoves;
};

// A request with every field absent.
void go_request_clear(GoRequest &request);
// Reads the tokens after "go"; a parameter without its argument is fatal.
void go_request_parse(const char *line, GoRequest &request);
// Depth, mate, node and time limits for the side to move (0 white, 1 black); sets the time factors.
void go_derive_limits(const GoRequest &request, int side, int time_allocation, bool ponder_on, SearchLimits &limits);
