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

// How long a test waits for an answer the engine owes: long enough for the
// sanitizer build on a machine that other work keeps busy, so that only an
// engine that never answers fails.
constexpr double ENGINE_ANSWER_SECONDS = 120.0;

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
  std::optional<std::string> wait_for(const std::string &pattern, double seconds = ENGINE_ANSWER_SECONDS);
  // Reads whatever arrives within the time (or until the engine closes its output).
  void drain(double seconds);
  void close_input();
  // As a GUI that dies: the engine's next line meets a pipe nobody reads.
  void close_output();
  // Sends the engine the signal (kill(2)).
  void signal_engine(int number);
  pid_t process_id() const { return pid; }
  // Exit status once the process ends (reading its output meanwhile), 128 + the
  // signal's number for an end by a signal; -1 on timeout, after a kill.
  int wait_exit(double seconds = ENGINE_ANSWER_SECONDS);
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

// What the searches among the lines decided, in lines that do not depend on the
// machine's speed: each iteration's and score lines and the final progress line
// (its node and tablebase counts) without their time, nps and cpuload fields,
// and the best move. The lines a search prints only once it has run for a
// while are left out: the progress lines of every second with their hashfull
// lines, and `info currmove`. A slow or busy machine prints more of them.
std::vector<std::string> search_decisions(const std::vector<std::string> &lines, std::size_t from = 0);

// A shell command run to its end: what it wrote, standard error included, and its
// exit status (-1 when it did not exit normally).
struct CommandRun {
  std::string output;
  int status;
};
CommandRun run_command(const std::string &command);
