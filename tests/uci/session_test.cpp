// SPDX-License-Identifier: GPL-3.0-or-later
// The front end as a GUI sees it: banner, identification, options, readiness,
// bad input and the ways the process ends.
#include <gtest/gtest.h>

#include "uci/harness.h"

namespace {

// Talks to the engine through its pipes alone and compares the replies with fixed text. Each test
// starts its own process, so settings do not pass from one to the next. Several use isready as a
// barrier: once readyok arrives, the lines sent before it have been handled and their output, if
// any, has been read. The constant is the number of option lines that `uci` must print, the same
// 67 that the option table marks as listed.
constexpr int LISTED_OPTIONS = 67;

TEST(UciSession, BannerComesFirstInNineLines) {
  UciSession engine;
  // Input ends before any command is sent, so what the engine prints before it exits is the banner
  // and nothing else.
  engine.close_input();
  ASSERT_EQ(engine.wait_exit(), 0);
  const auto &lines = engine.lines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "Quarvel 2.3.3f Test Beta");
  EXPECT_EQ(lines[1], "Lead Programmer: Odric Vantelle");
  EXPECT_EQ(lines[2], "Co-Programmer:\t Teodar Holsk");
  // rfind with position 0 tests for a prefix; the rest of these lines is left open.
  EXPECT_EQ(lines[3].rfind("Beta test team:\t ", 0), 0u);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(lines[i].rfind("\t\t ", 0), 0u) << lines[i];
  EXPECT_EQ(lines[8].rfind("Compiled by:\t ", 0), 0u);
}

TEST(UciSession, UciListsIdentityAndOptionsThenUciok) {
  UciSession engine;
  engine.send("uci");
  ASSERT_TRUE(engine.wait_for("^uciok$"));
  const auto &lines = engine.lines();
  std::size_t id = 0;
  while (id < lines.size() && lines[id].rfind("id name", 0) != 0) ++id;
  // Also catches a missing "id name" line, where id has run to the end, before the lines after it
  // are indexed.
  ASSERT_LT(id + 2, lines.size());
  EXPECT_EQ(lines[id], "id name Quarvel 2.3.3f Test Beta");
  EXPECT_EQ(lines[id + 1], "id author Odric Vantelle, France");
  auto options = engine.matching("^option name ");
  ASSERT_EQ(options.size(), static_cast<std::size_t>(LISTED_OPTIONS));
  EXPECT_EQ(options.front(), "option name Hash type spin default 32 min 4 max 1024");
  EXPECT_EQ(options[1], "option name NalimovPath type string default <empty>");
  EXPECT_EQ(options.back(), "option name Contempt Factor type spin default 0 min -1000 max 1000");
  // The first option must follow the author line directly, with nothing in between.
  EXPECT_EQ(lines[id + 2], options.front());
  EXPECT_EQ(lines.back(), "uciok");
}

TEST(UciSession, IsreadyIsAnsweredAndSetoptionShowsInTheNextListing) {
  UciSession engine;
  engine.send("setoption name HASH value 64");
  engine.send("setoption name Play Style value Very-Aggressive");
  engine.send("isready");
  ASSERT_TRUE(engine.wait_for("^readyok$"));
  engine.send("uci");
  ASSERT_TRUE(engine.wait_for("^uciok$"));
  // The listing gives the current value in the place of the default, so 64 appears after
  // "default". The name was sent in capitals and still found its row.
  EXPECT_EQ(engine.matching("^option name Hash ").back(), "option name Hash type spin default 64 min 4 max 1024");
  // 59 characters reach one letter past the chosen value, so the choices that follow are not fixed
  // here.
  EXPECT_EQ(engine.matching("^option name Play Style ").back().substr(0, 59),
            "option name Play Style type combo default Very-Aggressive v");
}

TEST(UciSession, BadLinesAreIgnoredWithoutOutput) {
  UciSession engine;
  engine.send("isready");
  ASSERT_TRUE(engine.wait_for("^readyok$"));
  // Counted after the first readyok, when the banner is already in. The one line allowed after it
  // is the final readyok, so even "isready now" must get no answer.
  const std::size_t before = engine.lines().size();
  for (const char *line : {"", "hello", "go", "position", "uciok", "setoption", "setoption name Hash",
                           "setoption value 3 name Hash", "setoption name NoSuchOption value 1",
                           "stop", "ponderhit", "debug on", "isready now"}) {
    engine.send(line);
  }
  // A very long line must be swallowed whole: a remainder joined to the next command would spoil
  // the isready below.
  engine.send(std::string(100000, 'x'));
  engine.send("\r");
  engine.send("isready");
  ASSERT_TRUE(engine.wait_for("^readyok$"));
  EXPECT_EQ(engine.lines().size(), before + 1);
}

TEST(UciSession, CarriageReturnLineEndsAreAccepted) {
  UciSession engine;
  // Sent as one block, so the engine has to split the two commands itself and drop the carriage
  // return from each.
  engine.send_raw("isready\r\nuci\r\n");
  EXPECT_TRUE(engine.wait_for("^readyok$"));
  EXPECT_TRUE(engine.wait_for("^uciok$"));
}

TEST(UciSession, QuitAndClosedInputBothExitWithZero) {
  UciSession quitting;
  quitting.send("quit");
  EXPECT_EQ(quitting.wait_exit(), 0);
  UciSession closing;
  // Input is closed right behind the command, and the answer must still be written before the
  // process ends.
  closing.send("isready");
  closing.close_input();
  EXPECT_EQ(closing.wait_exit(), 0);
  EXPECT_EQ(closing.matching("^readyok$").size(), 1u);
}

}  // namespace

namespace {

// The score of a one-ply search of an uneven position after the given lines.
std::string first_score(const std::vector<std::string> &setup) {
  UciSession engine;
  for (const std::string &line : setup) engine.send(line);
  engine.send("go depth 1");
  auto line = engine.wait_for("^info multipv 1 depth 1 ");
  engine.wait_for("^bestmove ");
  // Cut before the time so that runs can be compared; a search without such a line gives an empty
  // string.
  return line ? line->substr(0, line->find(" time ")) : "";
}

TEST(UciSession, TableOptionsSetAfterThePositionApplyToIt) {
  const std::string position = "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
  const std::string activity = "setoption name Piece Activity value 300";
  const std::string after = first_score({position, activity});
  // Two failed searches would both give an empty string and compare equal below.
  EXPECT_FALSE(after.empty());
  // The option arrives when the board is already set up, and the score must be the same as with
  // the option first. The last check shows that the option changes this score at all.
  EXPECT_EQ(after, first_score({activity, position}));
  EXPECT_NE(after, first_score({position}));
}

}  // namespace
