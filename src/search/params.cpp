// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/params.h"

#include "core/options.h"
#include "core/util.h"

// Holds the one global set of search settings and refills it from the engine options.
// search_load_params reads the options one by one, turns some of them into depth floors, and hands
// the text choices to load_verification and load_profile, which each write a group of related
// fields. The initial values below stand until the first load, which overwrites every field.
SearchParams search_params = {
    .extend_checks = true,
    .focus_floor = -1,
    .focus_extensions = false,
    .extend_mate_threats = false,
    .extend_passers = true,
    .qcheck_floor = -1,
    .qcheck_floor_evasion = -1,
    .use_aspiration = false,
    .multipv = 1,
    .egtb_enabled = true,
    .egtb_min_depth = 8,
    .null_fail_high_only = false,
    .null_reduction = 3,
    .verify_enabled = true,
    .verify_endgame_only = false,
    .verify_reduction = 5,
    .history_untried_low = true,
    .history_stage1 = true,
    .history_stage2_prunes = true,
    .history_threshold = 6553,
    .history_stage2_depth = 1,
    .history_stage2_moves = 5,
    .focus_at_pv = false,
    .wide_futility = true,
    .history_prune_untried = false,
};

namespace {

// One named preset of history, futility and focus settings. Table rows are filled by position, so
// the field order must match the columns, and a new field also needs a line in load_profile or it
// never reaches search_params.
struct PruningProfile {
  const char *name;
  bool history_untried_low;
  bool history_stage1;
  bool history_stage2_prunes;
  int history_threshold;  // in 1/16384: 5734 is 35 %, 6553 is 40 %
  int history_stage2_depth;
  int history_stage2_moves;
  bool focus_at_pv;
  bool wide_futility;
  bool history_prune_untried;
};

// "Crazy" uses 40 % like its neighbours, so that no search depends on the
// profile an earlier search happened to use.
constexpr PruningProfile PRUNING_PROFILES[] = {
    //  name             untried stage1 st2prune thresh st2depth st2moves focuspv widefut pruneuntried
    {"Normal",            true,  true,  false,   5734,  3,       3,       true,   false,  false},
    {"Quarvel23",         true,  true,  false,   5734,  3,       3,       true,   false,  true},
    {"Rivad-64",          true,  false, true,    6553,  1,       3,       true,   false,  false},
    {"Aggressive",        true,  true,  true,    6553,  1,       5,       true,   false,  false},
    {"Very Aggressive",   true,  true,  true,    6553,  1,       5,       true,   false,  true},
    {"Quarvel051103",     false, true,  true,    6553,  1,       5,       false,  false,  false},
    {"Crazy",             true,  true,  true,    6553,  1,       5,       false,  true,   false},
    {"Very Crazy",        true,  true,  true,    6553,  1,       5,       false,  true,   false},
};
// An index counted from zero, so inserting or moving rows at the top of the table changes which
// profile unknown names get.
constexpr int PROFILE_FALLBACK = 2;  // an unknown name plays as "Rivad-64"

// Compares without regard to case and returns a reference into the static table, which stays valid
// after the call.
const PruningProfile &profile_named(const char *name) {
  for (const PruningProfile &profile : PRUNING_PROFILES) {
    if (text_same_nocase(name, profile.name)) return profile;
  }
  return PRUNING_PROFILES[PROFILE_FALLBACK];
}

void load_profile(const PruningProfile &profile) {
  search_params.history_untried_low = profile.history_untried_low;
  search_params.history_stage1 = profile.history_stage1;
  search_params.history_stage2_prunes = profile.history_stage2_prunes;
  search_params.history_threshold = profile.history_threshold;
  search_params.history_stage2_depth = profile.history_stage2_depth;
  search_params.history_stage2_moves = profile.history_stage2_moves;
  search_params.focus_at_pv = profile.focus_at_pv;
  search_params.wide_futility = profile.wide_futility;
  search_params.history_prune_untried = profile.history_prune_untried;
}

// Each branch sets both flags because the global keeps its values between loads: "Never" after
// "Endgame" would otherwise leave verify_endgame_only true.
void load_verification(const char *choice) {
  if (text_same_nocase(choice, "Always")) {
    search_params.verify_enabled = true;
    search_params.verify_endgame_only = false;
  } else if (text_same_nocase(choice, "Never")) {
    search_params.verify_enabled = false;
    search_params.verify_endgame_only = false;
  } else {
    // "Endgame" and any text that is no choice.
    search_params.verify_enabled = true;
    search_params.verify_endgame_only = true;
  }
}

}  // namespace

// Depths below the horizon are read within their printed ranges: a floor far
// below it lets the focus or quiescence search run on to the ply limit, a
// tree too large to finish its first iteration.
void search_load_params() {
  search_params.extend_checks = option_flag("Extend Checks");
  // The option is a positive count, while depth turns negative below the horizon: 3 becomes a
  // floor of -3, and search_focus hands over to search_quiesce once depth is -3 or less.
  search_params.focus_floor = -option_number_in_range("Focus Depth");
  search_params.focus_extensions = option_flag("Search Focus Ext");
  search_params.extend_mate_threats = option_flag("Extend Mate Threats");
  search_params.extend_passers = option_flag("PPExt");
  // Makes the option a count of plies with quiet checks, as search_focus enters search_quiesce at
  // depth 0: 2 gives a floor of -1, so depths 0 and -1 qualify, while 0 gives a floor of 1, which
  // depth 0 fails.
  search_params.qcheck_floor = 1 - option_number_in_range("Quiescence Checks");
  // Consulted only when the parent was in check, and then reaching either floor is enough, so this
  // one matters only when it lies below the plain floor.
  search_params.qcheck_floor_evasion = 1 - option_number_in_range("Quiescence Checks EV");
  search_params.use_aspiration = option_flag("Use Aspiration search");
  search_params.multipv = option_number("MultiPV");
  search_params.egtb_enabled = option_flag("EGTB");
  int egtb_depth = option_number("EGTB Depth");
  // Zero becomes a floor of -128, far below the horizon, so zero-width windows there can probe
  // too; wider windows skip this test in horizon_node_decided.
  search_params.egtb_min_depth = egtb_depth == 0 ? -128 : egtb_depth;

  search_params.null_fail_high_only = !text_same_nocase(option_get("NullMove Pruning"), "Always");
  search_params.null_reduction = option_number("NullMove Reduction");
  load_verification(option_get("Verification Search"));
  search_params.verify_reduction = option_number("Verification Reduction");

  load_profile(profile_named(option_get("Pruning")));
}
