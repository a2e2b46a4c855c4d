// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/options.h"
#include "core/send.h"
#include "search/tt.h"

namespace {

// Exercises the transposition table through its global trans_table: its size, which entry a store
// overwrites, what a later probe returns, and the counters behind the hashfull line. The fixture
// builds a small table before each test and destroys it afterwards. Keys are put together from a
// high word, which an entry keeps as its check, and a low word, which is masked to give the first
// of four neighbouring entries. tt_next_age marks the start of a new search, and replacement and
// the count of fresh entries both depend on it.
constexpr int NO_LOWER = -30000;
// The widest upper bound, and so no bound at all. A store with both limits this wide brings only a
// move and a depth.
constexpr int NO_UPPER = 30000;

// A key whose low word picks the bucket and whose high word names the position.
uint64_t key_of(uint32_t position, uint32_t bucket) { return (static_cast<uint64_t>(position) << 32) | bucket; }

class TransTableTest : public ::testing::Test {
 protected:
  void SetUp() override { make_table("4"); }
  void TearDown() override { tt_destroy(); }

  // Serves for the first table and for later ones within a test. The old table has to go before
  // tt_create runs, and the null check covers the first call, when there may be none.
  void make_table(const char *hash) {
    option_defaults();
    if (trans_table.entries != nullptr) tt_destroy();
    option_store("Hash", hash);
    tt_create();
  }

  // The mask is the entry count minus 4, so with 2^18 + 3 entries a bucket may start at any index
  // up to 2^18 - 1. Buckets overlap: the one at 5 shares three entries with the one at 6.
  TransEntry *bucket(uint32_t low) { return trans_table.entries + (low & trans_table.index_mask); }
};

TEST_F(TransTableTest, SizeFollowsHashWithinTheOptionRange) {
  struct Case {
    const char *hash;
    uint32_t entries;
  };
  const Case cases[] = {
      {"32", (1u << 21) + 3},   // the default: 32 megabytes
      {"100", (1u << 22) + 3},  // rounded down to 64
      {"64", (1u << 22) + 3},
      {"3", (1u << 20) + 3},    // below the minimum: 16
      {"-8", (1u << 20) + 3},
      {"junk", (1u << 20) + 3},
      {"4", (1u << 18) + 3},
      // Far beyond the range and beyond 32-bit arithmetic: the largest table.
      {"99999999999999999999", (1u << 26) + 3},
  };
  for (const Case &c : cases) {
    make_table(c.hash);
    EXPECT_EQ(trans_table.entry_count, c.entries) << "Hash " << c.hash;
    EXPECT_EQ(trans_table.index_mask, c.entries - 4) << "Hash " << c.hash;
  }
}

TEST_F(TransTableTest, LastBucketUsesTheThreeEntriesBeyondTheMask) {
  const uint32_t low = 0xFFFFFFFFu;
  // The mask turns this low word into 2^18 - 1, so the four positions occupy that index and the
  // three after it, up to 2^18 + 2, the last entry of the table.
  for (uint32_t p = 1; p <= 4; ++p) tt_put(key_of(p, low), static_cast<int>(p), 1, NO_LOWER, NO_UPPER);
  for (uint32_t p = 1; p <= 4; ++p) {
    TransProbe found;
    ASSERT_TRUE(tt_get(key_of(p, low), found));
    EXPECT_EQ(found.move, static_cast<int>(p));
  }
  EXPECT_EQ(trans_table.entries[trans_table.entry_count - 1].check, 4u);
}

TEST_F(TransTableTest, PresentPositionKeepsEachDatumUntilAsDeepASearchReplacesIt) {
  const uint64_t key = key_of(77, 1000);
  tt_put(key, 0x123, 5, 10, NO_UPPER);
  // No move and no lower bound: both survive, the upper bound arrives.
  tt_put(key, 0, 7, NO_LOWER, 50);
  TransProbe found;
  ASSERT_TRUE(tt_get(key, found));
  EXPECT_EQ(found.move, 0x123);
  EXPECT_EQ(found.lower, 10);
  EXPECT_EQ(found.depth_of_lower, 5);
  EXPECT_EQ(found.upper, 50);
  EXPECT_EQ(found.depth_of_upper, 7);

  tt_put(key, 0x456, 4, 20, NO_UPPER);  // shallower: nothing changes
  ASSERT_TRUE(tt_get(key, found));
  EXPECT_EQ(found.move, 0x123);
  EXPECT_EQ(found.lower, 10);

  // The entry has seen depth 7, yet a store at depth 5 gets through: the move and the lower bound
  // are each compared with the depth they came from, which is still 5.
  tt_put(key, 0x456, 5, 30, NO_UPPER);  // equally deep: move and bound replaced
  ASSERT_TRUE(tt_get(key, found));
  EXPECT_EQ(found.move, 0x456);
  EXPECT_EQ(found.lower, 30);

  const TransEntry *e = bucket(1000);
  EXPECT_EQ(e->depth_max, 7);  // never decreases
  // The three stores after the first found their position present. The shallow one counts too,
  // although it changed nothing.
  EXPECT_EQ(trans_table.store_hits, 3u);
}

TEST_F(TransTableTest, ReplacesOlderSearchesFirstThenTheShallowest) {
  const uint32_t low = 0x40;
  const int depths[4] = {5, 2, 2, 7};
  tt_next_age();  // as at a search start: the empty entries are of an earlier age
  for (uint32_t p = 0; p < 4; ++p) tt_put(key_of(p + 1, low), 1, depths[p], NO_LOWER, NO_UPPER);
  // All four entries are current, with depths 5, 2, 2 and 7, so a current one must go. That counts
  // as an eviction and leaves the number of fresh entries at 4.
  tt_put(key_of(9, low), 1, 9, NO_LOWER, NO_UPPER);
  TransEntry *b = bucket(low);
  EXPECT_EQ(b[1].check, 9u) << "the first of the two shallowest goes";
  EXPECT_EQ(b[2].check, 3u);
  EXPECT_EQ(trans_table.fresh_count, 4u);
  EXPECT_EQ(trans_table.store_evictions, 1u);

  // A new search: every old entry goes before the shallow one stored now.
  tt_next_age();
  // The old entries now have depths 5, 9, 2 and 7, so the 2 goes. The next store finds a current
  // entry of depth 1 there and takes the old 5 instead.
  tt_put(key_of(10, low), 1, 1, NO_LOWER, NO_UPPER);
  EXPECT_EQ(b[2].check, 10u) << "the shallowest of the old entries";
  tt_put(key_of(11, low), 1, 1, NO_LOWER, NO_UPPER);
  EXPECT_EQ(b[2].check, 10u) << "current entry kept though it is the shallowest";
  EXPECT_EQ(b[0].check, 11u);
  // Back to zero with the new age, and overwriting entries of an earlier search does not raise it.
  EXPECT_EQ(trans_table.store_evictions, 0u);
  EXPECT_EQ(trans_table.fresh_count, 2u);
}

TEST_F(TransTableTest, WipedTableFindsAZeroHighWordWithNothingStored) {
  tt_put(key_of(0, 5), 0x77, 3, 1, 2);
  tt_wipe();
  TransProbe found;
  // A wiped entry has a check of zero, which equals the high word of this key. The probe therefore
  // reports a hit, and a caller has to look at the move, bounds and depths to see that they hold
  // nothing.
  ASSERT_TRUE(tt_get(key_of(0, 5), found));
  EXPECT_EQ(found.move, 0);
  EXPECT_EQ(found.lower, NO_LOWER);
  EXPECT_EQ(found.upper, NO_UPPER);
  EXPECT_EQ(found.depth_of_lower, -128);
  EXPECT_EQ(found.depth_of_upper, -128);
  EXPECT_FALSE(tt_get(key_of(1, 5), found));
  EXPECT_EQ(trans_table.probes, 2u);
  EXPECT_EQ(trans_table.probe_hits, 1u);
}

TEST_F(TransTableTest, HashfullCountsEntriesStoredOrFoundThisSearch) {
  // Low words four apart give buckets that do not overlap, so no store can push out another.
  for (uint32_t p = 1; p <= 263; ++p) tt_put(key_of(p, p * 4), 1, 1, NO_LOWER, NO_UPPER);
  tt_next_age();
  for (uint32_t p = 1; p <= 131; ++p) {
    TransProbe found;
    // Finding an old entry makes it current, which is what raises the count here; the 263 stores
    // made before the new age no longer count.
    ASSERT_TRUE(tt_get(key_of(p, p * 4), found));
  }
  tt_put(key_of(1, 4), 2, 2, NO_LOWER, NO_UPPER);  // already current: no second count
  EXPECT_EQ(trans_table.fresh_count, 131u);
  testing::internal::CaptureStdout();
  uci_send_hashfull();
  std::string text = testing::internal::GetCapturedStdout();
  // 131 of 2^18 + 3 entries is 0.4996 per mille.
  EXPECT_EQ(text, "info hashfull 0\n");
  make_table("4");
  // Set by hand to show the rounding: 2000 of 262147 entries is 7.63 per mille, printed as 8,
  // whereas the 0.4996 above gives 0.
  trans_table.fresh_count = 2000;
  testing::internal::CaptureStdout();
  uci_send_hashfull();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "info hashfull 8\n");
}

// Needs no table, only the age and its gaps. The gap is the current age minus the stored one,
// modulo 16: at age 0 an entry of age 15 is one search old, and one of age 1 is fifteen old.
TEST(TransTableAge, AgeGapCountsSearchesAgoModuloSixteen) {
  tt_set_age(15);
  tt_next_age();
  EXPECT_EQ(trans_table.age, 0);
  EXPECT_EQ(trans_table.age_gap[0], 0);
  EXPECT_EQ(trans_table.age_gap[15], 1);
  EXPECT_EQ(trans_table.age_gap[1], 15);
}

}  // namespace
