// SPDX-License-Identifier: GPL-3.0-or-later
// Search parameters, loaded from the options at the start of every search.
#pragma once

// Groups the settings that steer extensions, horizon depth, tablebase probes and pruning in one
// global shared by the search routines, which read its fields directly, so search_load_params has
// to run before a search for changed options to take effect.
struct SearchParams {
  bool extend_checks;
  int focus_floor;
  bool focus_extensions;
  bool extend_mate_threats;
  bool extend_passers;
  int qcheck_floor;
  int qcheck_floor_evasion;
  bool use_aspiration;
  int multipv;
  bool egtb_enabled;
  int egtb_min_depth;
  bool null_fail_high_only;
  int null_reduction;
  bool verify_enabled;
  bool verify_endgame_only;
  int verify_reduction;
  bool history_untried_low;
  bool history_stage1;
  bool history_stage2_prunes;
  int history_threshold;
  int history_stage2_depth;
  int history_stage2_moves;
  bool focus_at_pv;
  bool wide_futility;
  bool history_prune_untried;
};

extern SearchParams search_params;

void search_load_params();
