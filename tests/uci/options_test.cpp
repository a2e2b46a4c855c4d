// SPDX-License-Identifier: GPL-3.0-or-later
// The option table and the parsing of setoption.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/options.h"
#include "uci/harness.h"
#include "uci/uci.h"

namespace {

// Checks the option table by two routes: the fixture tests call the setters and readers in this
// process, while the OptionChange test compares scores from real engine processes. The table is
// shared global state, so the fixture restores the defaults and clears engine_ready before each of
// its tests. searched_score starts a new engine for every score, so an option set for one cannot
// reach another.
class OptionTable : public ::testing::Test {
 protected:
  void SetUp() override {
    uci_state.engine_ready = false;
    option_defaults();
  }
};

TEST_F(OptionTable, HoldsNinetySixRowsOfWhichSixtySevenAreListed) {
  int rows = 0, listed = 0;
  // A row with an empty name ends the table and is not counted.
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
  // The value is everything after "value " with its blanks, and it is stored without regard to the
  // option's type: MultiPV keeps "abc".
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
    // Starting from the defaults makes an ignored line visible: Hash then still reads 32 and
    // MultiPV 1.
    option_defaults();
    uci_setoption(c.line);
    EXPECT_STREQ(option_get(c.option), c.expected) << c.line;
  }
}

TEST_F(OptionTable, FlagsAndNumbersReadTheText) {
  // Flag and number are two readings of one stored text. The number takes the leading integer, so
  // "  -12xyz" gives -12, and stops at the ends of int; "+7" is the number 7 but no set flag.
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
  // The call runs in a child process, so its exit does not end the test program; the pattern is
  // matched against the child's standard error.
  EXPECT_EXIT(option_get("Hash Size"), ::testing::ExitedWithCode(1),
              "^option_get\\(\\): unknown option \"Hash Size\"\n$");
}

// The score of the last principal variation of a depth-3 search, after the lines given.
std::string searched_score(const std::string &before, const std::string &position) {
  UciSession engine;
  std::size_t at = 0;
  // Sends each part between newlines as its own line; an empty text sends nothing, and the last
  // part needs no newline.
  while (at < before.size()) {
    std::size_t end = before.find('\n', at);
    if (end == std::string::npos) end = before.size();
    engine.send(before.substr(at, end - at));
    at = end + 1;
  }
  engine.send(position);
  engine.send("go depth 3");
  if (!engine.wait_for("^bestmove ")) return "(no answer)";
  auto lines = engine.matching("^info multipv 1 ");
  if (lines.empty()) return "(no score)";
  std::string last = lines.back();
  std::size_t score = last.find(" score ");
  // Cuts from " score " up to " time ", so "... score cp 20 time 3 ..." gives " score cp 20" and
  // the machine's speed plays no part.
  return last.substr(score, last.find(" time ") - score);
}

// Options read by the loaders of initialisation (material, pawn structure, piece
// tables) act the same whether set before the first isready or after it.
TEST(OptionChange, OptionsSetAfterInitialisationTakeEffect) {
  struct Case {
    const char *option;
    const char *value;
    const char *fen;
  } cases[] = {
      {"Knight Value", "900", "4k3/pp6/8/8/3N4/8/PP6/4K3 w - - 0 1"},
      {"Pawn Duo", "true", "4k3/8/8/8/3PP3/8/8/4K3 w - - 0 1"},
      {"King Center Endgame", "0", "8/8/3k4/8/8/8/1P6/K7 w - - 0 1"},
  };
  for (const Case &c : cases) {
    const std::string position = std::string("position fen ") + c.fen;
    const std::string set = std::string("setoption name ") + c.option + " value " + c.value;
    std::string unchanged = searched_score("", position);
    std::string before = searched_score(set, position);
    std::string after = searched_score("isready\n" + set, position);
    // Without this check, an option that never changes the score would pass the comparison below.
    EXPECT_NE(before, unchanged) << c.option;
    EXPECT_EQ(after, before) << c.option;
  }
}

}  // namespace
