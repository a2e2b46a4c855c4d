// SPDX-License-Identifier: GPL-3.0-or-later
// A GUI's view of the engine: the real quarvel binary driven through pipes.
//
//   UciSession engine;
//   engine.send("uci");
//   ASSERT_TRUE(engine.wait_for("^uciok$"));
//   engine.close_input();
//   EXPECT_EQ(engine.wait_exit(), 0);
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

struct UciSession {
  // Starts the engine in working_directory (empty: the current one); the binary
  // is the one built here (QUARVEL_BINARY) unless another, such as an installed
  // copy, is named.
  explicit UciSession(const std::string &working_directory = "", const std::string &binary = "");
  ~UciSession();
  UciSession(const UciSession &) = delete;
  UciSession &operator=(const UciSession &) = delete;

  void send(const std::string &line);
  // Sends raw bytes, without a line end.
  void send_raw(const std::string &bytes);
  // Waits for the next line matching the regular expression (ECMAScript, searched
  // anywhere in the line); every line read on the way is kept in lines().
  std::optional<std::string> wait_for(const std::string &pattern, double seconds = 10.0);
  // Reads whatever arrives within the time (or until the engine closes its output).
  void drain(double seconds);
  void close_input();
  // Exit status once the process ends (reading its output meanwhile); -1 on timeout, after a kill.
  int wait_exit(double seconds = 10.0);
  // Everything written to standard error so far (read after the process ended).
  std::string error_text();

  // Every line received so far, in order, and the index of the next unread one.
  const std::vector<std::string> &lines() const { return received; }
  // Lines received since the given index, matching the pattern.
  std::vector<std::string> matching(const std::string &pattern, std::size_t from = 0) const;

 private:
  bool read_some(double seconds);
  pid_t pid = -1;
  int to_engine = -1;
  int from_engine = -1;
  int error_pipe = -1;
  int exit_status = -2;
  std::string partial;
  std::string errors;
  std::vector<std::string> received;
  std::size_t scanned = 0;
};

// A shell command run to its end: what it wrote, standard error included, and its
// exit status (-1 when it did not exit normally).
struct CommandRun {
  std::string output;
  int status;
};
CommandRun run_command(const std::string &command);
