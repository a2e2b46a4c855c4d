// SPDX-License-Identifier: GPL-3.0-or-later
// The private folder through which the tablebase library reaches its files, as a
// GUI's engine lives and ends: gone after every ending the engine can act on,
// swept by the next engine after one it cannot, never while its engine runs; and
// the path's directories, all of them, read with /proc or without it.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "egdb/endgame_positions.h"
#include "egdb/saved_variable.h"
#include "egdb/search_answer.h"
#include "uci/harness.h"

namespace {

const char *const KQK_FEN = "8/8/8/4k3/8/8/8/KQ6 w - - 0 1";
const char *const KRK_FEN = "8/8/8/4k3/8/8/8/R3K3 w - - 0 1";
const char *const FOLDER_PREFIX = "quarvel-tables-";

// The names in a directory, dot files included.
std::vector<std::string> entries(const std::string &directory) {
  std::vector<std::string> names;
  DIR *listing = opendir(directory.c_str());
  while (dirent *item = listing != nullptr ? readdir(listing) : nullptr) {
    std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (listing != nullptr) closedir(listing);
  return names;
}

// Each test's engines get a temporary directory of their own, and dump no core
// on SIGQUIT.
class TablesFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/quarvel-folder-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    scratch = name;
    temporary = scratch + "/tmp";
    ASSERT_EQ(mkdir(temporary.c_str(), 0755), 0);
    setenv("TMPDIR", temporary.c_str(), 1);
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &saved_core), 0);
    rlimit no_core = {0, saved_core.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
  }
  void TearDown() override {
    setrlimit(RLIMIT_CORE, &saved_core);
    std::system(("rm -rf " + scratch).c_str());
  }

  // The engine's tables folders in the temporary directory, in name order.
  std::vector<std::string> folders() {
    std::vector<std::string> found;
    for (const std::string &name : entries(temporary))
      if (name.rfind(FOLDER_PREFIX, 0) == 0) found.push_back(name);
    std::sort(found.begin(), found.end());
    return found;
  }

  static bool ready(UciSession &engine, const std::string &paths) {
    engine.send("setoption name NalimovPath value " + paths);
    engine.send("isready");
    return engine.wait_for("^readyok$").has_value();
  }

  std::string scratch;
  std::string temporary;
  SavedVariable saved_temporary{"TMPDIR"};
  SavedVariable saved_sanitizer_options{"ASAN_OPTIONS"};
  rlimit saved_core{};
};

// However the engine is told to end, its folder goes first, and a signal still
// ends it as that signal does. SIGPIPE comes as a dead GUI's does, from a line
// the engine writes to a pipe nobody reads, and also sent.
TEST_F(TablesFolder, GoesWithEveryEndingTheEngineCanActOn) {
  enum class How { QUIT, END_OF_INPUT, SIGNAL, DEAD_READER };
  struct Ending {
    const char *what;
    How how;
    int number;
    int status;
  };
  const Ending endings[] = {
      {"quit", How::QUIT, 0, 0},
      {"end of input", How::END_OF_INPUT, 0, 0},
      {"SIGTERM", How::SIGNAL, SIGTERM, 128 + SIGTERM},
      {"SIGINT", How::SIGNAL, SIGINT, 128 + SIGINT},
      {"SIGHUP", How::SIGNAL, SIGHUP, 128 + SIGHUP},
      {"SIGQUIT", How::SIGNAL, SIGQUIT, 128 + SIGQUIT},
      {"SIGPIPE", How::SIGNAL, SIGPIPE, 128 + SIGPIPE},
      {"a GUI that died", How::DEAD_READER, 0, 128 + SIGPIPE},
  };
  for (const Ending &ending : endings) {
    SCOPED_TRACE(ending.what);
    UciSession engine;
    ASSERT_TRUE(ready(engine, PACKAGED_TABLES));
    ASSERT_EQ(folders().size(), 1u);
    // The five tables and the lock.
    EXPECT_EQ(entries(temporary + "/" + folders()[0]).size(), 6u);
    switch (ending.how) {
      case How::QUIT: engine.send("quit"); break;
      case How::END_OF_INPUT: engine.close_input(); break;
      case How::SIGNAL: engine.signal_engine(ending.number); break;
      case How::DEAD_READER:
        engine.close_output();
        engine.send("isready");
        break;
    }
    EXPECT_EQ(engine.wait_exit(), ending.status);
    EXPECT_TRUE(folders().empty());
  }
}

// A killed engine leaves its folder; the next engine to start removes it, but
// not the folder of an engine still running, which goes on answering from its
// tables, nor a look-alike folder without the lock that marks an engine's.
TEST_F(TablesFolder, StaleFolderGoesWithTheNextEngineAndALiveOneStays) {
  UciSession live;
  ASSERT_TRUE(ready(live, PACKAGED_TABLES));
  ASSERT_EQ(folders().size(), 1u);
  const std::string live_folder = folders()[0];
  const std::vector<std::string> live_entries = entries(temporary + "/" + live_folder);
  {
    UciSession killed;
    ASSERT_TRUE(ready(killed, PACKAGED_TABLES));
    killed.signal_engine(SIGKILL);
    EXPECT_EQ(killed.wait_exit(), 128 + SIGKILL);
  }
  ASSERT_EQ(folders().size(), 2u);
  const std::string look_alike = std::string(FOLDER_PREFIX) + "byhand";
  ASSERT_EQ(mkdir((temporary + "/" + look_alike).c_str(), 0700), 0);
  std::vector<std::string> kept = {live_folder, look_alike};
  std::sort(kept.begin(), kept.end());

  UciSession next;
  next.send("isready");
  ASSERT_TRUE(next.wait_for("^readyok$"));
  EXPECT_EQ(folders(), kept);
  EXPECT_EQ(entries(temporary + "/" + live_folder), live_entries);
  Answer answer = search(live, KQK_FEN, 5);
  EXPECT_NE(answer.score.find(" score mate 9 "), std::string::npos) << answer.score;
  EXPECT_GT(answer.hits, 0);

  for (UciSession *engine : {&live, &next}) {
    engine->send("quit");
    EXPECT_EQ(engine->wait_exit(), 0);
  }
  EXPECT_EQ(folders(), std::vector<std::string>{look_alike});
}

// Forty directories on the path, the tables in the last ones: every directory
// is read.
TEST_F(TablesFolder, FortyDirectoriesAreAllRead) {
  std::string paths;
  for (int i = 0; i < 40; ++i) {
    std::string directory = scratch + "/d" + std::to_string(i);
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    paths += (i > 0 ? ";" : "") + directory;
  }
  for (auto [name, where] : {std::pair{"kqk", 33}, std::pair{"krk", 39}}) {
    std::string table = std::string(name) + ".gtb.cp4";
    ASSERT_EQ(symlink((std::string(PACKAGED_TABLES) + "/" + table).c_str(),
                      (scratch + "/d" + std::to_string(where) + "/" + table).c_str()),
              0);
  }
  UciSession engine;
  ASSERT_TRUE(ready(engine, paths));
  EXPECT_TRUE(engine.matching("^info string").empty());
  Answer queen = search(engine, KQK_FEN, 5);
  EXPECT_NE(queen.score.find(" score mate 9 "), std::string::npos) << queen.score;
  Answer rook = search(engine, KRK_FEN, 3);
  EXPECT_NE(rook.score.find(" score mate 14 "), std::string::npos) << rook.score;
  EXPECT_GT(rook.hits, 0);
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

// Without /proc the folder cannot lead to the open files; the tables answer all
// the same, whether the temporary directory shares the tables' file system (hard
// links then) or has one of its own (links by name). The engine runs in a mount
// namespace of its own, which needs root (skipped elsewhere), and loses /proc
// once started: the sanitizer reads its options and the process's maps from it.
TEST_F(TablesFolder, TablesAnswerWithoutProc) {
  if (run_command("unshare --mount true").status != 0) GTEST_SKIP() << "no mount namespace to be had";
  const std::string wrapper = scratch + "/in-namespace";
  std::ofstream(wrapper) << "#!/bin/sh\nexec unshare --mount " << QUARVEL_BINARY << "\n";
  ASSERT_EQ(chmod(wrapper.c_str(), 0755), 0);
  struct stat tables_info;
  struct stat temporary_info;
  ASSERT_EQ(stat(PACKAGED_TABLES, &tables_info), 0);
  ASSERT_EQ(stat(temporary.c_str(), &temporary_info), 0);
  char *tables_absolute = realpath(PACKAGED_TABLES, nullptr);
  ASSERT_NE(tables_absolute, nullptr);
  const std::string kqk_absolute = std::string(tables_absolute) + "/kqk.gtb.cp4";
  std::free(tables_absolute);
  // The sanitizer's leak check at the end needs /proc.
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  for (bool own_file_system : {false, true}) {
    SCOPED_TRACE(own_file_system ? "temporary directory on a file system of its own" : "on the tables' one");
    UciSession engine("", wrapper);
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("^readyok$"));
    const std::string inside = "nsenter --mount --target " + std::to_string(engine.process_id()) + " ";
    std::string unmount = own_file_system ? "mount -t tmpfs tmpfs " + temporary + " && umount -l /proc"
                                          : "umount -l /proc";
    ASSERT_EQ(run_command(inside + "sh -c '" + unmount + " && ! test -e /proc/self'").status, 0);
    ASSERT_TRUE(ready(engine, PACKAGED_TABLES));
    CommandRun listing = run_command(inside + "sh -c 'ls -l " + temporary + "/" + FOLDER_PREFIX + "*/kqk.gtb.cp4'");
    if (own_file_system || tables_info.st_dev != temporary_info.st_dev)
      EXPECT_NE(listing.output.find("-> " + kqk_absolute), std::string::npos) << listing.output;
    else
      EXPECT_EQ(listing.output.rfind("-r", 0), 0u) << listing.output;  // a file, not a link
    Answer answer = search(engine, KQK_FEN, 5);
    EXPECT_NE(answer.score.find(" score mate 9 "), std::string::npos) << answer.score;
    EXPECT_GT(answer.hits, 0);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0) << engine.error_text();
    EXPECT_TRUE(folders().empty());
  }
}

}  // namespace
