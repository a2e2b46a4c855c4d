// SPDX-License-Identifier: GPL-3.0-or-later
// The option table and the parsing of setoption.
#include <gtest/gtest.h>

#include <cstring>

#include "core/options.h"
#include "uci/uci.h"

namespace {

class OptionTable : public ::testing::Test {
 protected:
  void SetUp() override {
    uci_state.engine_ready = false;
    option_defaults();
  }
};

TEST_F(OptionTable, HoldsNinetySixRowsOfWhichSixtySevenAreListed) {
  int rows = 0, listed = 0;
  for (const OptionEntry *row = option_table; row->name[0] != '\0'; ++row) {
    ++rows;
    listed += row->listed;
    EXPECT_STREQ(row->value, row->default_value) << row->name;
  }
  EXPECT_EQ(rows, OPTION_COUNT);
  EXPECT_EQ(listed, 67);
  EXPECT_STREQ(option_table[0].name, "Hash");
  EXPECT_STREQ(option_table[95].name, "Contempt Factor");
  EXPECT_STREQ(option_get("EGBB Path"), "egbb\\");
}

struct SetoptionCase {
  const char *line;
  const char *option;
  const char *expected;
};

TEST_F(OptionTable, SetoptionParsing) {
  const SetoptionCase cases[] = {
      {"setoption name Hash value 128", "Hash", "128"},
      {"setoption name HASH value 64", "Hash", "64"},
      {"setoption name Hash  value 99", "Hash", "32"},  // the name read is "Hash "
      {"setoption name egbb path value C:\\My Bases\\", "EGBB Path", "C:\\My Bases\\"},
      {"setoption name BookFile value  two  blanks ", "BookFile", " two  blanks "},
      {"setoption value 5 name MultiPV", "MultiPV", "1"},
      {"setoption name MultiPV", "MultiPV", "1"},
      {"setoption name MultiPV value abc", "MultiPV", "abc"},
      {"setoption name Pruning value rivad-64", "Pruning", "rivad-64"},
      {"setoption name EGTB Depth value 0", "EGTB Depth", "0"},
  };
  for (const SetoptionCase &c : cases) {
    option_defaults();
    uci_setoption(c.line);
    EXPECT_STREQ(option_get(c.option), c.expected) << c.line;
  }
}

TEST_F(OptionTable, FlagsAndNumbersReadTheText) {
  struct {
    const char *value;
    bool flag;
    int number;
  } cases[] = {{"true", true, 0}, {"Yes", true, 0}, {"YES", true, 0}, {"1", true, 1},
               {"on", false, 0},  {"false", false, 0}, {"0", false, 0}, {"  -12xyz", false, -12},
               {"abc", false, 0}, {"+7", false, 7}, {"99999999999999999999", false, 2147483647},
               {"-99999999999", false, -2147483648}};
  for (const auto &c : cases) {
    ASSERT_TRUE(option_store("Ponder", c.value));
    EXPECT_EQ(option_flag("Ponder"), c.flag) << c.value;
    EXPECT_EQ(option_number("Ponder"), c.number) << c.value;
  }
  EXPECT_FALSE(option_store("No Such Option", "1"));
}

TEST_F(OptionTable, AskingForAnUnknownNameIsFatal) {
  EXPECT_EXIT(option_get("Hash Size"), ::testing::ExitedWithCode(1),
              "^option_get\\(\\): unknown option \"Hash Size\"\n$");
}

}  // namespace
