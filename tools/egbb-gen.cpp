// SPDX-License-Identifier: GPL-3.0-or-later
// quarvel-egbb-gen --out DIR [--men N] [--force] [ENDING ...]
// quarvel-egbb-gen --verify DIR
//
// Solves endings of up to five men by retrograde analysis and writes one bitbase
// file per ending into DIR, first the endings each one turns into by captures and
// promotions (those already sound in DIR are read, not solved again; --force
// solves the named ones again). --verify checks every position of every file in DIR.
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
#include <string>
#include <vector>

#include "egdb/egbb/bb_index.h"
#include "egdb/egbb/bb_retro.h"
#include "egdb/egbb/bb_tables.h"

namespace {

constexpr const char *USAGE =
    "usage: quarvel-egbb-gen --out DIR [--men N] [--force] [ENDING ...]\n"
    "       quarvel-egbb-gen --verify DIR\n"
    "ENDING names the men of both sides, each side's king first: krkn, kqkp, kbnk, krpkr\n";
constexpr const char *LIBRARY_FILE = "egbbso64.so";
constexpr std::size_t READ_BUFFER = 1 << 20;

BbTables tables;
std::vector<uint8_t> read_buffer(READ_BUFFER);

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

// Creates the directory if need be and makes sure a file can be written in it.
bool prepare_directory(const std::string &directory, std::string &error) {
  struct stat status;
  if (stat(directory.c_str(), &status) != 0) {
    if (mkdir(directory.c_str(), 0755) != 0) {
      error = "cannot create the directory " + directory + ": " + std::strerror(errno);
      return false;
    }
  } else if (!S_ISDIR(status.st_mode)) {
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

// Solves the ending after the endings it turns into; false with a message on failure.
bool ensure(const BbEnding &ending, const std::string &directory, std::vector<std::string> &made) {
  if (bb_tables_find(tables, ending.signature) != nullptr) return true;
  BbSignature next[64];
  int count = bb_successors(ending, next, 64);
  for (int i = 0; i < count; ++i) {
    BbEnding successor;
    bb_ending_of(next[i], successor);
    if (!ensure(successor, directory, made)) return false;
  }
  std::string error;
  if (!bb_generate(ending, tables, directory, error)) {
    fail(error);
    return false;
  }
  if (!bb_tables_open(tables, directory, ending, read_buffer.data(), read_buffer.size())) {
    fail("cannot read back " + bb_file_path(directory, ending));
    return false;
  }
  made.push_back(ending.name);
  return true;
}

// The engine loads the library from the same directory as the files: a copy of
// the library that belongs to this generator (beside it in a build tree, in
// PREFIX/lib/quarvel for one installed as PREFIX/games/quarvel-egbb-gen), so that
// the directory keeps working when the build tree or the package is gone and
// its library always reads the files it was made with.
void link_library(const std::string &directory) {
  std::string target = directory + "/" + LIBRARY_FILE;
  struct stat status;
  if (stat(target.c_str(), &status) == 0) return;
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return;
  self[length] = 0;
  std::string folder(self, static_cast<std::size_t>(std::strrchr(self, '/') - self));
  std::string library = folder + "/" + LIBRARY_FILE;
  if (stat(library.c_str(), &status) != 0)
    library = folder.substr(0, folder.rfind('/')) + "/lib/quarvel/" + LIBRARY_FILE;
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
  unlink(target.c_str());  // a dangling link, as older generators made
  if (copied && rename(partial.c_str(), target.c_str()) == 0) {
    std::fprintf(stderr, "copied %s to %s\n", library.c_str(), target.c_str());
  } else {
    unlink(partial.c_str());
    fail("cannot copy " + library + " to " + target + ": " + std::strerror(errno));
  }
}

int generate(const std::string &directory, int max_men, bool force, const std::vector<BbEnding> &named) {
  std::vector<BbEnding> wanted = named;
  if (max_men > 0) {
    std::vector<BbEnding> all(256);
    int count = bb_endings_up_to(max_men, all.data(), static_cast<int>(all.size()));
    wanted.insert(wanted.end(), all.begin(), all.begin() + count);
  }
  std::string error;
  if (!prepare_directory(directory, error)) return fail(error);
  std::signal(SIGINT, remove_pending);
  std::signal(SIGTERM, remove_pending);
  bb_tables_clear(tables);
  bb_tables_open_directory(tables, directory, read_buffer.data(), read_buffer.size());
  if (force) {
    // Forget the named endings' files so that they are solved again.
    BbTables kept;
    bb_tables_clear(kept);
    for (int i = 0; i < tables.count; ++i) {
      bool named_here = std::any_of(named.begin(), named.end(), [&](const BbEnding &e) {
        return e.signature == tables.table[i].ending.signature;
      });
      if (named_here) bb_file_unmap(tables.table[i]);
      else bb_tables_open(kept, directory, tables.table[i].ending, read_buffer.data(), read_buffer.size());
    }
    bb_tables_release(tables);
    tables = kept;
  }
  int found = tables.count;
  auto start = std::chrono::steady_clock::now();
  std::vector<std::string> made;
  for (const BbEnding &ending : wanted)
    if (!ensure(ending, directory, made)) return 1;
  link_library(directory);
  uint64_t bytes = 0;
  for (int i = 0; i < tables.count; ++i) bytes += tables.table[i].size;
  std::fprintf(stderr, "%zu endings solved in %.1f s, %d read from %s; %d files, %.1f MB\n", made.size(),
               seconds_since(start), found, directory.c_str(), tables.count, bytes / 1048576.0);
  return 0;
}

int verify(const std::string &directory) {
  bb_tables_clear(tables);
  bb_tables_open_directory(tables, directory, read_buffer.data(), read_buffer.size());
  bool sound = true;
  // Files that look like bitbases but were not opened are damaged or foreign.
  if (DIR *listing = opendir(directory.c_str())) {
    while (const dirent *entry = readdir(listing)) {
      const char *name = entry->d_name;
      if (!bb_file_suffixed(name) || name[0] == '.') continue;
      BbEnding ending;
      if (!bb_file_names_ending(name, ending) || bb_tables_find(tables, ending.signature) == nullptr) {
        std::fprintf(stderr, "%s: damaged, foreign or misnamed; not checked\n", name);
        sound = false;
      }
    }
    closedir(listing);
  } else {
    return fail("cannot read the directory " + directory);
  }
  if (tables.count == 0) return fail("no bitbase files in " + directory);
  std::vector<int> order(static_cast<std::size_t>(tables.count));
  for (int i = 0; i < tables.count; ++i) order[static_cast<std::size_t>(i)] = i;
  std::sort(order.begin(), order.end(), [](int a, int b) {
    const BbEnding &x = tables.table[a].ending, &y = tables.table[b].ending;
    return x.men != y.men ? x.men < y.men : std::strcmp(x.name, y.name) < 0;
  });
  uint64_t passed = 0, failed = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i : order) {
    uint64_t table_passed = 0, table_failed = 0;
    std::string error;
    const BbMapped &table = tables.table[i];
    if (!bb_verify(table, tables, table_passed, table_failed, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      sound = false;
      continue;
    }
    std::fprintf(stderr, "%s: %llu passed, %llu failed (%.1f s)\n", table.ending.name,
                 static_cast<unsigned long long>(table_passed), static_cast<unsigned long long>(table_failed),
                 seconds_since(start));
    passed += table_passed;
    failed += table_failed;
  }
  std::printf("%llu passed, %llu failed\n", static_cast<unsigned long long>(passed),
              static_cast<unsigned long long>(failed));
  return sound && failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  bb_index_init();
  std::string out, check;
  int max_men = 0;
  bool force = false;
  std::vector<BbEnding> named;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if ((argument == "--out" || argument == "--verify" || argument == "--men") && i + 1 >= argc)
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
    } else if (argument == "--force") {
      force = true;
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
    if (!out.empty() || max_men > 0 || !named.empty())
      return fail(std::string("--verify takes only a directory\n") + USAGE);
    return verify(check);
  }
  if (out.empty()) return fail(std::string("--out DIR is needed\n") + USAGE);
  if (max_men == 0 && named.empty()) return fail(std::string("name endings or give --men N\n") + USAGE);
  return generate(out, max_men, force, named);
}
