// SPDX-License-Identifier: GPL-3.0-or-later
// quarvel-egbb-gen --out DIR [--men N] [--force] [--jobs N] [--plain] [--dtm] [ENDING ...]
// quarvel-egbb-gen --verify DIR [--jobs N] [--dtm] [ENDING ...]
//
// Solves endings of up to five men by retrograde analysis and writes one bitbase
// file per ending into DIR, first the endings each one turns into by captures and
// promotions (those already sound in DIR are read, not solved again, so that an
// interrupted run goes on where it stopped; --force solves the named ones again).
// --verify checks every position of every file in DIR. With --dtm the same
// solves write distance-to-mate tables beside the bitbases, from the
// distance-to-mate tables of the endings they turn into, and then
// distance-to-zeroing tables (the fifty-move rule), from the ending's bitbase
// and the distance-to-zeroing tables of the endings it turns into.
//
// The work of each ending is shared among --jobs threads (one per core by
// default); endings are solved one after another, so that memory stays that of
// the largest ending and the few tables it leads into.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "egdb/tables/dtz.h"
#include "egdb/tables/index.h"
#include "egdb/tables/parallel.h"
#include "egdb/tables/retro.h"
#include "egdb/tables/table_set.h"

namespace {

constexpr const char *USAGE =
    "usage: quarvel-egbb-gen --out DIR [--men N] [--force] [--jobs N] [--plain] [--dtm] [ENDING ...]\n"
    "       quarvel-egbb-gen --verify DIR [--jobs N] [--dtm] [ENDING ...]\n"
    "Solves bitbases of up to five men into DIR, each ending after those it turns into;\n"
    "files already sound in DIR are kept (so an interrupted run resumes).\n"
    "  --men N     every ending of three to N men (N from 3 to 5)\n"
    "  --force     solve the named endings again\n"
    "  --jobs N    threads to use (default: one per core)\n"
    "  --plain     write uncompressed files (version 1)\n"
    "  --dtm       also write distance-to-mate tables (.qdtm), from the same solve, and\n"
    "              distance-to-zeroing tables (.qdtz) for the fifty-move rule\n"
    "  --verify    check every position of every file in DIR (with --dtm: of every .qdtm file\n"
    "              and the .qdtz file beside it),\n"
    "              or of the named endings' files only\n"
    "ENDING names the men of both sides, each side's king first: krkn, kqkp, kbnk, krpkr\n";
constexpr const char *LIBRARY_FILE = "egbbso64.so";
constexpr std::size_t READ_BUFFER = 1 << 20;
constexpr int MAX_ENDINGS = 256;

// The tables in memory: bitbases, or with --dtm distance-to-mate tables.
BbTables tables;
// With --dtm, the distance-to-zeroing tables in memory.
BbTables zeroing_tables;
bool dtm_mode = false;
std::vector<uint8_t> read_buffer(READ_BUFFER);

// The file an ending's solve stands or falls by: its distance-to-mate table with --dtm.
std::string table_path(const std::string &directory, const BbEnding &ending) {
  return dtm_mode ? dtm_file_path(directory, ending) : bb_file_path(directory, ending);
}

const char *table_suffix() { return dtm_mode ? DTM_FILE_SUFFIX : BB_FILE_SUFFIX; }

bool sound_file(const std::string &path, const BbEnding &ending) {
  return bb_file_sound(path, ending, read_buffer.data(), read_buffer.size());
}

// Whether the bitbase and distance-to-mate files of an ending a run writes are there and sound.
bool solved_already(const std::string &directory, const BbEnding &ending) {
  bool bitbase = sound_file(bb_file_path(directory, ending), ending);
  return bitbase && (!dtm_mode || sound_file(dtm_file_path(directory, ending), ending));
}

// Whether every file of an ending a run writes is there and sound.
bool made_already(const std::string &directory, const BbEnding &ending) {
  return solved_already(directory, ending) && (!dtm_mode || sound_file(dtz_file_path(directory, ending), ending));
}

int fail(const std::string &message) {
  std::fprintf(stderr, "quarvel-egbb-gen: %s\n", message.c_str());
  return 1;
}

void remove_pending(int signal_number) {
  const char *pending = bb_file_pending();
  if (pending[0] != 0) unlink(pending);
  _exit(128 + signal_number);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string clock_text(double seconds) {
  long s = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

// Creates the directory if need be and makes sure a file can be written in it.
bool prepare_directory(const std::string &directory, std::string &error) {
  struct stat status;
  // Another run may make the directory at the same moment.
  if (stat(directory.c_str(), &status) != 0 && mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
    error = "cannot create the directory " + directory + ": " + std::strerror(errno);
    return false;
  }
  if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    error = directory + " is not a directory";
    return false;
  }
  std::string probe = directory + "/.quarvel-egbb-gen." + std::to_string(getpid()) + ".probe";
  FILE *file = std::fopen(probe.c_str(), "wb");
  if (file == nullptr) {
    error = "cannot write into " + directory + ": " + std::strerror(errno);
    return false;
  }
  std::fclose(file);
  unlink(probe.c_str());
  return true;
}

// Whether a process runs as `pid`. One killed outright may stay a zombie for a
// while, until whoever adopted it reaps it; it writes nothing any more.
bool process_running(long pid) {
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  FILE *stat_file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (stat_file == nullptr) return true;
  char line[512];
  std::size_t got = std::fread(line, 1, sizeof line - 1, stat_file);
  std::fclose(stat_file);
  line[got] = 0;
  // The state follows the command name, which may itself hold ") ".
  const char *name_end = std::strrchr(line, ')');
  return name_end == nullptr || name_end[1] != ' ' || (name_end[2] != 'Z' && name_end[2] != 'X');
}

// The process that writes a temporary file (".krkn.qbb.PID.tmp",
// ".krkn.qdtm.PID.tmp"); 0 for any other name.
long pending_writer(const char *name) {
  std::size_t length = std::strlen(name);
  if (name[0] != '.' || length < 5 || std::strcmp(name + length - 4, ".tmp") != 0) return 0;
  for (const char *file_suffix : {BB_FILE_SUFFIX, DTM_FILE_SUFFIX, DTZ_FILE_SUFFIX}) {
    const char *suffix = std::strstr(name, file_suffix);
    if (suffix != nullptr && suffix[std::strlen(file_suffix)] == '.')
      return std::strtol(suffix + std::strlen(file_suffix) + 1, nullptr, 10);
  }
  return 0;
}

// Removes what a run that was killed outright left of the file it was writing
// (its process gone); a running generator's stays.
void remove_stale_files(const std::string &directory) {
  DIR *listing = opendir(directory.c_str());
  if (listing == nullptr) return;
  while (const dirent *entry = readdir(listing)) {
    long pid = pending_writer(entry->d_name);
    if (pid > 0 && !process_running(pid)) unlink((directory + "/" + entry->d_name).c_str());
  }
  closedir(listing);
}

// The endings to make, each after the endings it turns into.
void plan_ending(const BbEnding &ending, std::vector<BbEnding> &plan) {
  for (const BbEnding &planned : plan)
    if (planned.signature == ending.signature) return;
  BbSignature next[64];
  int count = bb_successors(ending, next, 64);
  for (int i = 0; i < count; ++i) {
    BbEnding successor;
    bb_ending_of(next[i], successor);
    plan_ending(successor, plan);
  }
  plan.push_back(ending);
}

// Progress of a whole run: one line that a terminal overwrites, or plain lines.
struct Progress {
  bool terminal;
  int done, total;
  std::string name;
  std::chrono::steady_clock::time_point start;
  uint64_t positions_done, positions_left;  // of the endings solved in this run
};

// The time left, guessed from the positions solved so far in this run.
std::string time_left(const Progress &progress) {
  if (progress.positions_done == 0) return "?";
  return clock_text(seconds_since(progress.start) * static_cast<double>(progress.positions_left) /
                    static_cast<double>(progress.positions_done));
}

void show_progress(Progress &progress, const char *detail) {
  std::fprintf(stderr, "\rending %d of %d, %s: %s; elapsed %s, left about %s\033[K", progress.done + 1,
               progress.total, progress.name.c_str(), detail, clock_text(seconds_since(progress.start)).c_str(),
               time_left(progress).c_str());
}

void report(void *context, const char *line, bool passing) {
  auto &progress = *static_cast<Progress *>(context);
  if (!progress.terminal) {
    if (!passing) std::fprintf(stderr, "%s\n", line);
    return;
  }
  const char *detail = std::strchr(line, ':');
  show_progress(progress, detail != nullptr ? detail + 2 : line);
}

// The tables an ending's solve or check reads, in the order to read them: a
// distance table read whole is made exact from the smaller tables it turns into
// by captures, so those come first. Those of as many men as the ending (what a
// promotion makes) are read only where a pawn promotes: making one exact would
// look at all of its positions, more than the reads look at, so their reads
// look at the captures instead.
void smaller_first(BbSignature *signatures, int count) {
  auto men = [](BbSignature signature) {
    BbEnding other;
    bb_ending_of(signature, other);
    return other.men;
  };
  std::stable_sort(signatures, signatures + count, [&](BbSignature a, BbSignature b) { return men(a) < men(b); });
}

int needed_tables(const BbEnding &ending, BbSignature *signatures) {
  int count = dtm_mode ? dtm_needed(ending, signatures, BB_MAX_TABLES)
                       : bb_successors(ending, signatures, BB_MAX_TABLES);
  smaller_first(signatures, count);
  return count;
}

// The distance-to-zeroing tables an ending's solve or check reads: those of
// needed_tables (`direct` of them, smaller first), then, for a table of one side
// to move (the other side answered by its moves), what it needs itself.
int zeroing_needed(const std::string &directory, const BbEnding &ending, BbSignature *signatures, int &direct) {
  int count = needed_tables(ending, signatures);
  direct = count;
  for (int i = 0; i < count; ++i) {
    BbEnding table;
    bb_ending_of(signatures[i], table);
    if (bb_file_only_side(dtz_file_path(directory, table), table) < 0) continue;
    BbSignature more[BB_MAX_TABLES];
    int found = needed_tables(table, more);
    for (int k = 0; k < found && count < BB_MAX_TABLES; ++k)
      if (std::find(signatures, signatures + count, more[k]) == signatures + count) signatures[count++] = more[k];
  }
  smaller_first(signatures + direct, count - direct);
  return count;
}

// Loads the ending's bitbase and the distance-to-zeroing tables of what it
// turns into, with the smaller ones that make those exact (the others closed),
// for its distance-to-zeroing solve or check; false and a message when one
// cannot be read.
bool load_zeroing(const std::string &directory, const BbEnding &ending, int jobs, BbTables &bitbase,
                  std::string &error) {
  bb_tables_clear(bitbase);
  bitbase.cache = nullptr;
  BbSignature next[BB_MAX_TABLES + 1];
  int direct = 0;
  int count = zeroing_needed(directory, ending, next, direct);
  bb_tables_keep(zeroing_tables, next, count);
  // The tables only the looks read come first and keep one side (their other
  // side is looked at where asked), so that those read most are filled in
  // from them and the memory stays near that of the files of both sides.
  for (int n = 0; n < count; ++n) {
    int i = (n + direct) % count;
    if (bb_tables_find(zeroing_tables, next[i]) != nullptr) continue;
    BbEnding successor;
    bb_ending_of(next[i], successor);
    if (!dtz_tables_load(zeroing_tables, directory, successor, jobs, i < direct, successor.men < ending.men)) {
      error = "cannot read " + dtz_file_path(directory, successor) + " (damaged? remove it and run again)";
      return false;
    }
  }
  if (!bb_tables_load(bitbase, directory, ending, jobs)) {
    error = "cannot read " + bb_file_path(directory, ending) + " (damaged? remove it and run again)";
    return false;
  }
  return true;
}

bool solve_zeroing(const BbEnding &ending, const std::string &directory, const BbGenerateSettings &settings) {
  BbTables bitbase;
  std::string error;
  bool solved = load_zeroing(directory, ending, settings.jobs, bitbase, error) &&
                dtz_generate(ending, bitbase.table[0], zeroing_tables, directory, settings, error);
  bb_tables_release(bitbase);
  if (!solved) {
    if (static_cast<Progress *>(settings.context)->terminal) std::fputc('\n', stderr);
    fail(error);
  }
  return solved;
}

bool solve(const BbEnding &ending, const std::string &directory, int jobs, uint32_t version, bool again,
           Progress &progress) {
  BbGenerateSettings settings;
  settings.jobs = jobs;
  settings.version = version;
  settings.dtm = dtm_mode;
  settings.report = report;
  settings.context = &progress;
  // A run stopped between the distance-to-mate and the distance-to-zeroing files resumes at the latter.
  if (dtm_mode && !again && solved_already(directory, ending)) return solve_zeroing(ending, directory, settings);
  // The distance-to-mate solve needs none of the zeroing tables: they are read
  // again (no more than decompressed) after it, so that its memory stays as it was.
  bb_tables_keep(zeroing_tables, nullptr, 0);
  BbSignature next[BB_MAX_TABLES];
  int count = needed_tables(ending, next);
  bb_tables_keep(tables, next, count);
  for (int i = 0; i < count; ++i) {
    if (bb_tables_find(tables, next[i]) != nullptr) continue;
    BbEnding successor;
    bb_ending_of(next[i], successor);
    if (!bb_tables_load(tables, directory, successor, jobs, dtm_mode, successor.men < ending.men)) {
      fail("cannot read " + table_path(directory, successor) + " (damaged? remove it and run again)");
      return false;
    }
  }
  std::string error;
  if (!bb_generate(ending, tables, directory, settings, error)) {
    if (progress.terminal) std::fputc('\n', stderr);
    fail(error);
    return false;
  }
  if (!dtm_mode) return true;
  // The distance-to-mate tables are read again for the next ending: held beside
  // the zeroing tables of an ending with pawns on both sides they took 12 GB.
  bb_tables_release(tables);
  return solve_zeroing(ending, directory, settings);
}

// True when both files can be read and hold the same bytes.
bool same_contents(const std::string &first, const std::string &second) {
  std::ifstream a(first, std::ios::binary), b(second, std::ios::binary);
  if (!a || !b) return false;
  std::string bytes_a{std::istreambuf_iterator<char>(a), {}}, bytes_b{std::istreambuf_iterator<char>(b), {}};
  return !a.bad() && !b.bad() && bytes_a == bytes_b;
}

// The engine loads the library from the same directory as the files: a copy of
// the library that belongs to this generator (beside it in a build tree, in
// PREFIX/lib/quarvel for one installed as PREFIX/games/quarvel-egbb-gen), so that
// the directory keeps working when the build tree or the package is gone and
// its library always reads the files it was made with.
void copy_library(const std::string &directory) {
  std::string target = directory + "/" + LIBRARY_FILE;
  struct stat status;
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return;
  self[length] = 0;
  std::string folder(self, static_cast<std::size_t>(std::strrchr(self, '/') - self));
  std::string library = folder + "/" + LIBRARY_FILE;
  if (stat(library.c_str(), &status) != 0)
    library = folder.substr(0, folder.rfind('/')) + "/lib/quarvel/" + LIBRARY_FILE;
  // A copy made by an older generator may not read the files made now.
  if (stat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode) && same_contents(library, target)) return;
  FILE *from = std::fopen(library.c_str(), "rb");
  if (from == nullptr) {
    fail("no " + library + " to copy beside the files; the engine needs one there");
    return;
  }
  std::string partial = target + ".partial";
  FILE *to = std::fopen(partial.c_str(), "wb");
  bool copied = to != nullptr;
  char chunk[65536];
  for (std::size_t got; copied && (got = std::fread(chunk, 1, sizeof chunk, from)) > 0;)
    copied = std::fwrite(chunk, 1, got, to) == got;
  copied = copied && std::ferror(from) == 0;
  std::fclose(from);
  if (to != nullptr && std::fclose(to) != 0) copied = false;
  // The rename also replaces a link, as older generators made, dangling or not.
  if (copied && rename(partial.c_str(), target.c_str()) == 0) {
    std::fprintf(stderr, "copied %s to %s\n", library.c_str(), target.c_str());
  } else {
    unlink(partial.c_str());
    fail("cannot copy " + library + " to " + target + ": " + std::strerror(errno));
  }
}

uint64_t file_size(const std::string &path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

// The distance-to-zeroing files keep one side to move each once every ending
// is solved: the solves read their successors' files whole, both sides, and
// the side a file leaves out would cost each of them a look at its moves.
bool keep_one_side(const std::string &directory, const std::vector<BbEnding> &plan) {
  uint64_t before = 0, after = 0;
  int rewritten = 0;
  for (const BbEnding &ending : plan) {
    std::string path = dtz_file_path(directory, ending);
    if (bb_file_only_side(path, ending) >= 0) continue;
    before += file_size(path);
    std::string error;
    if (!dtz_file_keep_one_side(path, ending, error)) {
      fail(error);
      return false;
    }
    after += file_size(path);
    ++rewritten;
  }
  if (rewritten > 0)
    std::fprintf(stderr, "%d distance-to-zeroing files keep one side to move: %.1f MB instead of %.1f MB\n", rewritten,
                 after / 1048576.0, before / 1048576.0);
  return true;
}

int generate(const std::string &directory, int max_men, bool force, int jobs, uint32_t version,
             const std::vector<BbEnding> &named) {
  std::vector<BbEnding> wanted = named;
  if (max_men > 0) {
    std::vector<BbEnding> all(MAX_ENDINGS);
    int count = bb_endings_up_to(max_men, all.data(), static_cast<int>(all.size()));
    wanted.insert(wanted.end(), all.begin(), all.begin() + count);
  }
  std::string error;
  if (!prepare_directory(directory, error)) return fail(error);
  std::signal(SIGINT, remove_pending);
  std::signal(SIGTERM, remove_pending);
  std::signal(SIGHUP, remove_pending);
  remove_stale_files(directory);
  std::vector<BbEnding> plan;
  for (const BbEnding &ending : wanted) plan_ending(ending, plan);
  // What is sound in the directory already is kept (unless named with --force).
  std::vector<BbEnding> todo;
  std::vector<bool> again;
  int found = 0;
  for (const BbEnding &ending : plan) {
    bool named_here = force && std::any_of(named.begin(), named.end(), [&](const BbEnding &e) {
      return e.signature == ending.signature;
    });
    if (!named_here && made_already(directory, ending)) {
      ++found;
    } else {
      todo.push_back(ending);
      again.push_back(named_here);
    }
  }
  Progress progress{isatty(2) != 0, 0, static_cast<int>(todo.size()), "", std::chrono::steady_clock::now(), 0, 0};
  for (const BbEnding &ending : todo) progress.positions_left += bb_positions(ending);
  for (std::size_t t = 0; t < todo.size(); ++t) {
    const BbEnding &ending = todo[t];
    progress.name = ending.name;
    if (progress.terminal) show_progress(progress, "starting");
    else
      std::fprintf(stderr, "ending %d of %d: %s (elapsed %s, left about %s)\n", progress.done + 1, progress.total,
                   ending.name, clock_text(seconds_since(progress.start)).c_str(), time_left(progress).c_str());
    if (!solve(ending, directory, jobs, version, again[t], progress)) return 1;
    ++progress.done;
    progress.positions_done += bb_positions(ending);
    progress.positions_left -= bb_positions(ending);
  }
  if (progress.terminal && !todo.empty()) std::fputc('\n', stderr);
  bb_tables_release(tables);
  bb_tables_release(zeroing_tables);
  if (dtm_mode && !keep_one_side(directory, plan)) return 1;
  copy_library(directory);
  uint64_t bytes = 0;
  for (const BbEnding &ending : plan)
    bytes += file_size(bb_file_path(directory, ending)) +
             (dtm_mode ? file_size(dtm_file_path(directory, ending)) + file_size(dtz_file_path(directory, ending)) : 0);
  std::fprintf(stderr, "%zu endings solved in %.1f s, %d read from %s; %zu files, %.1f MB\n", todo.size(),
               seconds_since(progress.start), found, directory.c_str(), plan.size() * (dtm_mode ? 3 : 1),
               bytes / 1048576.0);
  return 0;
}

// The files of the directory that look like bitbases, each named for its ending;
// false for any that is not the sound file of an ending.
bool list_files(const std::string &directory, std::vector<BbEnding> &endings, bool &readable) {
  bool sound = true;
  DIR *listing = opendir(directory.c_str());
  readable = listing != nullptr;
  if (listing == nullptr) return false;
  while (const dirent *entry = readdir(listing)) {
    const char *name = entry->d_name;
    if (!bb_file_suffixed(name, table_suffix()) || name[0] == '.') continue;
    BbEnding ending;
    if (bb_file_names_ending(name, ending, table_suffix()) && sound_file(directory + "/" + name, ending)) {
      endings.push_back(ending);
    } else {
      std::fprintf(stderr, "%s: damaged, foreign or misnamed; not checked\n", name);
      sound = false;
    }
  }
  closedir(listing);
  return sound;
}

// A distance-to-mate table against its legal moves and against the ending's
// bitbase, when the directory has one.
bool verify_distances(const std::string &directory, const BbTable &table, int jobs, uint64_t &passed,
                      uint64_t &failed, std::string &error) {
  BbTables bitbases;
  bb_tables_clear(bitbases);
  bitbases.cache = nullptr;
  const BbEnding &ending = table.ending;
  struct stat status;
  bool present = stat(bb_file_path(directory, ending).c_str(), &status) == 0;
  if (present && !bb_tables_load(bitbases, directory, ending, jobs)) {
    error = bb_file_path(directory, ending) + ": damaged; not compared";
    return false;
  }
  bool checked = dtm_verify(table, tables, bb_tables_find(bitbases, ending.signature), jobs, passed, failed, error);
  bb_tables_release(bitbases);
  return checked;
}

// The distance-to-zeroing table beside a distance-to-mate table, when there is
// one, against its legal moves and the ending's bitbase.
bool verify_zeroing(const std::string &directory, const BbEnding &ending, int jobs, uint64_t &passed,
                    uint64_t &failed, std::string &error) {
  struct stat status;
  if (stat(dtz_file_path(directory, ending).c_str(), &status) != 0) return true;
  BbTables bitbase;
  bool loaded = load_zeroing(directory, ending, jobs, bitbase, error);
  if (loaded && bb_tables_find(zeroing_tables, ending.signature) == nullptr &&
      !dtz_tables_load(zeroing_tables, directory, ending, jobs)) {
    error = dtz_file_path(directory, ending) + ": damaged; not checked";
    loaded = false;
  }
  bool checked = loaded && dtz_verify(*bb_tables_find(zeroing_tables, ending.signature), zeroing_tables,
                                      bitbase.table[0], jobs, passed, failed, error);
  bb_tables_release(bitbase);
  return checked;
}

int verify(const std::string &directory, int jobs, const std::vector<BbEnding> &named) {
  std::vector<BbEnding> endings;
  bool readable = false;
  bool sound = list_files(directory, endings, readable);
  if (!readable) return fail("cannot read the directory " + directory);
  if (endings.empty())
    return fail(std::string(dtm_mode ? "no distance-to-mate" : "no bitbase") + " files in " + directory);
  std::vector<BbSignature> present;
  for (const BbEnding &ending : endings) present.push_back(ending.signature);
  // Named endings: only their files are checked (the others are read as they are needed).
  if (!named.empty()) {
    for (const BbEnding &ending : named)
      if (std::find(present.begin(), present.end(), ending.signature) == present.end())
        return fail(std::string("no file of ") + ending.name + " in " + directory);
    endings = named;
  }
  std::sort(endings.begin(), endings.end(), [](const BbEnding &x, const BbEnding &y) {
    return x.men != y.men ? x.men < y.men : std::strcmp(x.name, y.name) < 0;
  });
  uint64_t passed = 0, failed = 0;
  auto start = std::chrono::steady_clock::now();
  for (const BbEnding &ending : endings) {
    // The table and what it turns into, whole in memory; the rest closed. As in
    // the solves, the two kinds of distance table are not held at once.
    if (dtm_mode) bb_tables_keep(zeroing_tables, nullptr, 0);
    BbSignature needed[BB_MAX_TABLES + 1];
    int count = needed_tables(ending, needed);
    needed[count++] = ending.signature;
    bb_tables_keep(tables, needed, count);
    bool loaded = true;
    for (int i = 0; i < count && loaded; ++i) {
      if (bb_tables_find(tables, needed[i]) != nullptr) continue;
      if (std::find(present.begin(), present.end(), needed[i]) == present.end()) continue;
      BbEnding other;
      bb_ending_of(needed[i], other);
      loaded = bb_tables_load(tables, directory, other, jobs, dtm_mode);
      if (!loaded) std::fprintf(stderr, "%s%s: damaged; not checked\n", other.name, table_suffix());
    }
    const BbTable *table = bb_tables_find(tables, ending.signature);
    uint64_t table_passed = 0, table_failed = 0;
    std::string error;
    if (!loaded || table == nullptr) {
      sound = false;
      continue;
    }
    bool checked = false;
    if (!dtm_mode) {
      checked = bb_verify(*table, tables, jobs, table_passed, table_failed, error);
    } else if (verify_distances(directory, *table, jobs, table_passed, table_failed, error)) {
      bb_tables_release(tables);
      checked = verify_zeroing(directory, ending, jobs, table_passed, table_failed, error);
    }
    if (!checked) {
      std::fprintf(stderr, "%s\n", error.c_str());
      sound = false;
      continue;
    }
    std::fprintf(stderr, "%s: %llu passed, %llu failed (%.1f s)\n", ending.name,
                 static_cast<unsigned long long>(table_passed), static_cast<unsigned long long>(table_failed),
                 seconds_since(start));
    passed += table_passed;
    failed += table_failed;
  }
  bb_tables_release(tables);
  std::printf("%llu passed, %llu failed\n", static_cast<unsigned long long>(passed),
              static_cast<unsigned long long>(failed));
  return sound && failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  bb_index_init();
  std::string out, check;
  int max_men = 0, jobs = bb_default_jobs();
  bool force = false;
  uint32_t version = BB_FILE_BLOCKS;
  std::vector<BbEnding> named;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if ((argument == "--out" || argument == "--verify" || argument == "--men" || argument == "--jobs") &&
        i + 1 >= argc)
      return fail(argument + " needs a value\n" + USAGE);
    if (argument == "--out") {
      out = argv[++i];
    } else if (argument == "--verify") {
      check = argv[++i];
    } else if (argument == "--men") {
      char *end = nullptr;
      long men = std::strtol(argv[++i], &end, 10);
      if (*end != 0 || men < 3) return fail(std::string("--men takes a number from 3 to 5, not ") + argv[i]);
      if (men > BB_MAX_MEN) return fail("more than five men (" + std::to_string(men) + ") is not supported");
      max_men = static_cast<int>(men);
    } else if (argument == "--jobs") {
      char *end = nullptr;
      long count = std::strtol(argv[++i], &end, 10);
      if (*end != 0 || count < 1 || count > 1024) return fail(std::string("--jobs takes a number from 1 to 1024, not ") + argv[i]);
      jobs = static_cast<int>(count);
    } else if (argument == "--force") {
      force = true;
    } else if (argument == "--plain") {
      version = BB_FILE_PLAIN;
    } else if (argument == "--dtm") {
      dtm_mode = true;
    } else if (!argument.empty() && argument[0] == '-') {
      return fail("unknown option " + argument + "\n" + USAGE);
    } else {
      BbEnding ending;
      switch (bb_ending_parse(argument.c_str(), ending)) {
        case BB_PARSE_OK: named.push_back(ending); break;
        case BB_PARSE_TOO_MANY: return fail(argument + " has more than five men");
        default: return fail("unknown ending " + argument + " (write it like krkn or kqpk)");
      }
    }
  }
  if (!check.empty()) {
    if (!out.empty() || max_men > 0)
      return fail(std::string("--verify takes a directory and endings only\n") + USAGE);
    return verify(check, jobs, named);
  }
  if (out.empty()) return fail(std::string("--out DIR is needed\n") + USAGE);
  if (max_men == 0 && named.empty()) return fail(std::string("name endings or give --men N\n") + USAGE);
  return generate(out, max_men, force, jobs, version, named);
}
