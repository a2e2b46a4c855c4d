// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "core/options.h"
#include "search/params.h"

namespace {

// Loads engine options by name and compares the resulting fields of the global search_params with
// expected values. The path is the same throughout: option_defaults gives a known start,
// option_store may then change one option, and search_load_params has to come last because it
// turns the stored texts into the numbers and flags that are checked. The pruning profiles are
// compared row by row from a table, the plain defaults in one go, and single options with unusual
// or converted values in a table of their own.
struct ProfileCase {
  const char *name;
  bool untried_low, stage1, stage2_prunes;
  int threshold, stage2_depth, stage2_moves;
  bool focus_at_pv, wide_futility, prune_untried;
};

const ProfileCase PROFILE_CASES[] = {
    {"Normal", true, true, false, 5734, 3, 3, true, false, false},
    {"Quarvel23", true, true, false, 5734, 3, 3, true, false, true},
    {"Rivad-64", true, false, true, 6553, 1, 3, true, false, false},
    {"Aggressive", true, true, true, 6553, 1, 5, true, false, false},
    {"Very Aggressive", true, true, true, 6553, 1, 5, true, false, true},
    {"Quarvel051103", false, true, true, 6553, 1, 5, false, false, false},
    {"Crazy", true, true, true, 6553, 1, 5, false, true, false},
    {"Very Crazy", true, true, true, 6553, 1, 5, false, true, false},
    {"rivad-64", true, false, true, 6553, 1, 3, true, false, false},     // letter case ignored
    {"No Such Profile", true, false, true, 6553, 1, 3, true, false, false},  // unknown: as Rivad-64
    {"Crazy", true, true, true, 6553, 1, 5, false, true, false},  // after Normal: no 35 % carried over
};

// Defaults are set once, not per row, so each profile is loaded over the one before it. A field
// that a load left untouched would keep its neighbour's value: history_stage1, for instance, has
// to go from true for Quarvel23 to false for Rivad-64.
TEST(SearchParams, PruningProfiles) {
  option_defaults();
  for (const ProfileCase &c : PROFILE_CASES) {
    option_store("Pruning", c.name);
    search_load_params();
    const SearchParams &p = search_params;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(p.history_untried_low, c.untried_low);
    EXPECT_EQ(p.history_stage1, c.stage1);
    EXPECT_EQ(p.history_stage2_prunes, c.stage2_prunes);
    EXPECT_EQ(p.history_threshold, c.threshold);
    EXPECT_EQ(p.history_stage2_depth, c.stage2_depth);
    EXPECT_EQ(p.history_stage2_moves, c.stage2_moves);
    EXPECT_EQ(p.focus_at_pv, c.focus_at_pv);
    EXPECT_EQ(p.wide_futility, c.wide_futility);
    EXPECT_EQ(p.history_prune_untried, c.prune_untried);
  }
}

TEST(SearchParams, DefaultsLoadAsDocumented) {
  option_defaults();
  search_load_params();
  const SearchParams &p = search_params;
  EXPECT_TRUE(p.extend_checks);
  EXPECT_EQ(p.focus_floor, -1);
  EXPECT_FALSE(p.focus_extensions);
  EXPECT_FALSE(p.extend_mate_threats);
  EXPECT_TRUE(p.extend_passers);
  EXPECT_EQ(p.qcheck_floor, -1);
  EXPECT_EQ(p.qcheck_floor_evasion, -1);
  EXPECT_FALSE(p.use_aspiration);
  EXPECT_EQ(p.multipv, 1);
  EXPECT_TRUE(p.egtb_enabled);
  EXPECT_EQ(p.egtb_min_depth, 8);
  EXPECT_FALSE(p.null_fail_high_only);
  EXPECT_EQ(p.null_reduction, 3);
  EXPECT_TRUE(p.verify_enabled);
  EXPECT_FALSE(p.verify_endgame_only);
  EXPECT_EQ(p.verify_reduction, 5);
  // In PROFILE_CASES only the Crazy and Very Crazy rows set this flag, so true here rules out the
  // other profiles listed there as the default.
  EXPECT_TRUE(p.wide_futility);  // "Crazy"
}

TEST(SearchParams, ChoicesAndConversions) {
  struct Case {
    const char *option, *value;
    bool verify_enabled, verify_endgame_only, null_fail_high_only;
    int egtb_min_depth, focus_floor;
  };
  // Numbers are not always taken over as typed. Focus Depth is negated, so 3 gives a floor of -3,
  // while EGTB Depth 0 becomes -128 and 1 stays 1.
  const Case cases[] = {
      {"Verification Search", "Never", false, false, false, 8, -1},
      {"Verification Search", "endgame", true, true, false, 8, -1},
      {"Verification Search", "sometimes", true, true, false, 8, -1},  // no choice: as Endgame
      {"NullMove Pruning", "Fail High", true, false, true, 8, -1},
      {"NullMove Pruning", "whatever", true, false, true, 8, -1},
      {"NullMove Pruning", "ALWAYS", true, false, false, 8, -1},
      {"EGTB Depth", "0", true, false, false, -128, -1},
      {"EGTB Depth", "1", true, false, false, 1, -1},
      {"Focus Depth", "0", true, false, false, 8, 0},
      {"Focus Depth", "3", true, false, false, 8, -3},
  };
  for (const Case &c : cases) {
    // Restored for every case, so a row departs from the defaults through its one option only.
    option_defaults();
    option_store(c.option, c.value);
    search_load_params();
    SCOPED_TRACE(std::string(c.option) + " = " + c.value);
    EXPECT_EQ(search_params.verify_enabled, c.verify_enabled);
    EXPECT_EQ(search_params.verify_endgame_only, c.verify_endgame_only);
    EXPECT_EQ(search_params.null_fail_high_only, c.null_fail_high_only);
    EXPECT_EQ(search_params.egtb_min_depth, c.egtb_min_depth);
    EXPECT_EQ(search_params.focus_floor, c.focus_floor);
  }
}

}  // namespace
