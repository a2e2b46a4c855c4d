// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <stdexcept>

namespace {

// The steady clock keeps deadlines right when the system time is changed.
double now_seconds() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// The descriptor must be non-blocking: when the data ends exactly at a full chunk, the loop reads
// once more and relies on an immediate error. End of file and "nothing yet" look the same to the
// caller.
void read_available(int fd, std::string &into) {
  char chunk[65536];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) return;
    into.append(chunk, static_cast<std::size_t>(got));
    if (got < static_cast<ssize_t>(sizeof chunk)) return;
  }
}

}  // namespace

// Starts the engine with its three standard streams on pipes. The constructor does not notice a
// failed chdir or exec; that shows up later as exit status 127.
UciSession::UciSession(const std::string &working_directory, const std::string &binary) {
  const std::string program = binary.empty() ? std::string(QUARVEL_BINARY) : binary;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec, so that an engine started from another thread never holds our ends open.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // The copies made by dup2 do not inherit close-on-exec, so the three standard streams survive
    // the exec.
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (!working_directory.empty() && chdir(working_directory.c_str()) != 0) _exit(127);
    // The tests ignore SIGPIPE; the engine starts as a GUI's child, with the usual action.
    signal(SIGPIPE, SIG_DFL);
    execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
    // _exit rather than exit, so that the child neither runs the test program's exit handlers nor
    // flushes its copied stdio buffers.
    _exit(127);
  }
  // The parent must give up the child's ends: while it held the write ends itself, it would never
  // see end of file on the engine's output.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  to_engine = in_pipe[1];
  from_engine = out_pipe[0];
  error_pipe = err_pipe[0];
  fcntl(from_engine, F_SETFL, O_NONBLOCK);
  fcntl(error_pipe, F_SETFL, O_NONBLOCK);
  // This is process-wide. Writing to an engine that has gone then fails with an error, which
  // send_raw handles, instead of killing the test program.
  signal(SIGPIPE, SIG_IGN);
}

// An exit status of -2 means the child has not been reaped. Once it has been, its pid may belong
// to another process, so it must not be signalled.
UciSession::~UciSession() {
  if (pid > 0 && exit_status == -2) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  for (int fd : {to_engine, from_engine, error_pipe}) {
    if (fd >= 0) close(fd);
  }
}

void UciSession::send(const std::string &line) { send_raw(line + "\n"); }

// Adds no newline, so a caller can put several commands into one write. Partial writes are
// continued; on an error the rest is dropped silently, and the test notices by the missing answer.
void UciSession::send_raw(const std::string &bytes) {
  if (to_engine < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(to_engine, bytes.data() + done, bytes.size() - done);
    if (put <= 0) return;
    done += static_cast<std::size_t>(put);
  }
}

// Waits for output on either pipe. False means a timeout, an error or the end of the output;
// callers tell the end apart by from_engine being -1. True may mean that only error text arrived
// and no new line.
bool UciSession::read_some(double seconds) {
  if (from_engine < 0) return false;
  pollfd fds[2] = {{from_engine, POLLIN, 0}, {error_pipe, POLLIN, 0}};
  int ready = poll(fds, 2, static_cast<int>(seconds * 1000));
  if (ready <= 0) return false;
  if (fds[1].revents) read_available(error_pipe, errors);
  if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return true;
  char chunk[65536];
  ssize_t got = read(from_engine, chunk, sizeof chunk);
  if (got <= 0) {
    close(from_engine);
    from_engine = -1;
    return false;
  }
  partial.append(chunk, static_cast<std::size_t>(got));
  std::size_t end;
  // Only complete lines are delivered. From "readyok\nbest" the first part is stored and "best"
  // waits in partial for the rest of its line.
  while ((end = partial.find('\n')) != std::string::npos) {
    received.push_back(partial.substr(0, end));
    partial.erase(0, end + 1);
  }
  return true;
}

// The scanned cursor moves past every line tested, matching or not, so a second wait for the same
// pattern needs a later line. Lines skipped here can still be found with matching().
std::optional<std::string> UciSession::wait_for(const std::string &pattern, double seconds) {
  const std::regex wanted(pattern);
  const double deadline = now_seconds() + seconds;
  for (;;) {
    while (scanned < received.size()) {
      const std::string &line = received[scanned++];
      if (std::regex_search(line, wanted)) return line;
    }
    double left = deadline - now_seconds();
    if (left <= 0) return std::nullopt;
    if (!read_some(left) && from_engine < 0) return std::nullopt;
  }
}

// Reads for the whole period, returning early only when the output is closed. The cursor of
// wait_for stays put, so lines collected here can still be waited for.
void UciSession::drain(double seconds) {
  const double deadline = now_seconds() + seconds;
  for (double left = seconds; left > 0; left = deadline - now_seconds()) {
    if (!read_some(left) && from_engine < 0) return;
  }
}

// The engine sees end of file on its input. Setting -1 makes a second close harmless and turns
// later sends into no-ops.
void UciSession::close_input() {
  if (to_engine >= 0) close(to_engine);
  to_engine = -1;
}

void UciSession::close_output() {
  if (from_engine >= 0) close(from_engine);
  from_engine = -1;
}

void UciSession::signal_engine(int number) {
  if (pid > 0 && exit_status == -2) kill(pid, number);
}

// Keeps reading while it waits, since an engine blocked on a full pipe could never exit. The
// result is the exit code, 128 plus the signal number (137 for SIGKILL), or -1 if the deadline
// passed and the engine was killed. It is stored, so repeated calls are allowed.
int UciSession::wait_exit(double seconds) {
  if (exit_status != -2) return exit_status;
  const double deadline = now_seconds() + seconds;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // Output written just before the exit is still in the pipe and is collected before
      // returning.
      while (from_engine >= 0 && read_some(0.05)) {
      }
      read_available(error_pipe, errors);
      exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_status;
    }
    if (now_seconds() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      exit_status = -1;
      return exit_status;
    }
    // With the output closed read_some returns at once, so the short sleep keeps this loop from
    // spinning.
    if (!read_some(0.02)) usleep(1000);
  }
}

// Does not wait for more text; after wait_exit it holds what the engine wrote before it ended.
std::string UciSession::error_text() {
  if (error_pipe >= 0) read_available(error_pipe, errors);
  return errors;
}

std::vector<std::string> UciSession::matching(const std::string &pattern, std::size_t from) const {
  const std::regex wanted(pattern);
  std::vector<std::string> found;
  for (std::size_t i = from; i < received.size(); ++i) {
    if (std::regex_search(received[i], wanted)) found.push_back(received[i]);
  }
  return found;
}

namespace {

// Turns "info time 12 nodes 500 nps 900" into "info nodes 500", so that runs of different speed
// compare equal.
std::string without_clock_fields(const std::string &line) {
  static const std::regex CLOCK_FIELDS(" (time|nps|cpuload) [0-9]+");
  return std::regex_replace(line, CLOCK_FIELDS, "");
}

bool begins(const std::string &line, const char *prefix) { return line.rfind(prefix, 0) == 0; }

}  // namespace

// Reduces a transcript to what does not depend on the clock. Of the "info time" lines only the
// last before each bestmove is kept, because how many are printed may vary with speed. Other kinds
// of line are left out.
std::vector<std::string> search_decisions(const std::vector<std::string> &lines, std::size_t from) {
  std::vector<std::string> decided;
  // The progress line printed with the best move is the last one before it.
  std::string progress;
  for (std::size_t i = from; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    if (begins(line, "info time ")) {
      progress = line;
    } else if (begins(line, "info depth ") || begins(line, "info multipv ")) {
      decided.push_back(without_clock_fields(line));
    } else if (begins(line, "bestmove")) {
      if (!progress.empty()) decided.push_back(without_clock_fields(progress));
      // Cleared so that the next search cannot inherit this one's progress line.
      progress.clear();
      decided.push_back(line);
    }
  }
  return decided;
}

// The braces make the redirection cover every part of a compound command. Output is read to its
// end before pclose collects the status; -1 means the shell could not be started or was ended by a
// signal.
CommandRun run_command(const std::string &command) {
  CommandRun result{"", -1};
  std::FILE *pipe = popen(("{ " + command + "; } 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, got);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}
