// SPDX-License-Identifier: GPL-3.0-or-later
#include "egdb/tb_complete.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "egdb/dtm_probe.h"
#include "egdb/tables/ending.h"
#include "egdb/tables/retro.h"
#include "egdb/tables/table_set.h"
#include "egdb/tb_library.h"

namespace {

// The library's counts by kind, pawn first, as our kinds.
constexpr int COUNT_KIND[5] = {BB_PAWN, BB_KNIGHT, BB_BISHOP, BB_ROOK, BB_QUEEN};
constexpr int MOST_OF_A_KIND = 3;
// The note stays far below the output line's limit, whatever the number of tables.
constexpr std::size_t NOTE_NAMES_BYTES = 1000;

constexpr const char *OWN_SUFFIX = ".qdtm";
constexpr const char *LIBRARY_SUFFIX = ".gtb.cp4";

BbSignature stored_as(BbSignature signature) {
  return bb_signature_white_strong(signature) ? signature : bb_signature_swapped(signature);
}

// 0 when the material has more men of a kind than our signatures hold (no
// ending of five men or fewer has).
BbSignature signature_of(const int counts[10]) {
  BbSignature signature = 0;
  for (int colour = 0; colour < 2; ++colour)
    for (int k = 0; k < 5; ++k) {
      int count = counts[colour * 5 + k];
      if (count < 0 || count > MOST_OF_A_KIND) return 0;
      signature += static_cast<BbSignature>(count) * bb_signature_one(colour, COUNT_KIND[k]);
    }
  return stored_as(signature);
}

std::string name_of(BbSignature signature) {
  BbEnding ending;
  bb_ending_of(signature, ending);
  return ending.name;
}

// A lone bishop or knight: a draw in every position, which the evaluation
// knows without a table.
bool drawn_without_table(BbSignature signature) {
  return signature == bb_signature_one(BB_WHITE, BB_BISHOP) || signature == bb_signature_one(BB_WHITE, BB_KNIGHT);
}

std::vector<BbSignature> successors_of(BbSignature signature) {
  BbEnding ending;
  bb_ending_of(signature, ending);
  BbSignature next[64];
  int count = bb_successors(ending, next, 64);
  return std::vector<BbSignature>(next, next + count);
}

// The endings of both readers and what is known of them so far. Successors
// have fewer men, or fewer pawns, so the look down always ends.
struct Registered {
  std::vector<BbSignature> own;
  std::vector<BbSignature> library;
  std::map<BbSignature, bool> own_whole;
  std::map<BbSignature, bool> library_whole;

  bool has_own(BbSignature s) const { return std::find(own.begin(), own.end(), s) != own.end(); }
  bool has_library(BbSignature s) const { return std::find(library.begin(), library.end(), s) != library.end(); }

  // Our reader looks at captures in our own tables only, so ours must hold every
  // successor, whole.
  bool own_answers(BbSignature s) {
    auto known = own_whole.find(s);
    if (known != own_whole.end()) return known->second;
    bool whole = has_own(s);
    for (BbSignature next : whole ? successors_of(s) : std::vector<BbSignature>())
      whole = whole && own_answers(next);
    own_whole[s] = whole;
    return whole;
  }

  // The library's files hold every position's value: their successors may be
  // answered by either reader.
  bool library_answers(BbSignature s) {
    auto known = library_whole.find(s);
    if (known != library_whole.end()) return known->second;
    bool whole = has_library(s);
    for (BbSignature next : whole ? successors_of(s) : std::vector<BbSignature>())
      whole = whole && answered(next);
    library_whole[s] = whole;
    return whole;
  }

  bool answered(BbSignature s) { return drawn_without_table(s) || own_answers(s) || library_answers(s); }
};

void add_once(std::vector<std::string> &names, const std::string &name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// Fewer men first (the letters before any suffix), then by name.
void sort_names(std::vector<std::string> &names) {
  auto men = [](const std::string &name) { return std::min(name.find('.'), name.size()); };
  std::sort(names.begin(), names.end(), [&](const std::string &a, const std::string &b) {
    return men(a) != men(b) ? men(a) < men(b) : a < b;
  });
}

// The names one after the other, as many as the note has room for.
std::string listed(const std::vector<std::string> &names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (text.size() > NOTE_NAMES_BYTES) return text + " and " + std::to_string(names.size() - i) + " more";
    text += (i == 0 ? "" : " ") + names[i];
  }
  return text;
}

}  // namespace

std::string tb_complete_prune() {
  Registered registered;
  registered.own.resize(BB_MAX_TABLES);
  registered.own.resize(static_cast<std::size_t>(dtm_probe_endings(registered.own.data(), BB_MAX_TABLES)));
  int library_count = tb_library_table_count();
  std::vector<BbSignature> library_signature(static_cast<std::size_t>(library_count));
  for (int i = 0; i < library_count; ++i) {
    int counts[10];
    tb_library_table_material(i + 1, counts);
    library_signature[i] = signature_of(counts);
    if (library_signature[i] != 0) registered.library.push_back(library_signature[i]);
  }

  std::vector<BbSignature> own_kept;
  std::vector<std::string> left_out;
  std::vector<std::string> wanted;
  for (BbSignature s : registered.own) {
    if (registered.own_answers(s)) {
      own_kept.push_back(s);
      continue;
    }
    add_once(left_out, name_of(s) + OWN_SUFFIX);
    // A successor we lack is what is wanted; one we hold but cannot use is
    // left out itself, and named so.
    for (BbSignature next : successors_of(s))
      if (!registered.has_own(next))
        add_once(wanted, name_of(next) + (registered.has_library(next) ? OWN_SUFFIX : ""));
  }
  std::unique_ptr<bool[]> library_keep(new bool[static_cast<std::size_t>(library_count) + 1]);
  for (int i = 0; i < library_count; ++i) {
    BbSignature s = library_signature[i];
    library_keep[i] = s != 0 && registered.library_answers(s);
    if (library_keep[i]) continue;
    add_once(left_out, std::string(tb_library_table_name(i + 1)) + LIBRARY_SUFFIX);
    for (BbSignature next : s != 0 ? successors_of(s) : std::vector<BbSignature>())
      if (!registered.answered(next) && !registered.has_own(next) && !registered.has_library(next))
        add_once(wanted, name_of(next));
  }

  dtm_probe_keep(own_kept.data(), static_cast<int>(own_kept.size()));
  tb_library_keep(library_keep.get());
  if (left_out.empty()) return "";
  sort_names(left_out);
  sort_names(wanted);
  if (wanted.empty()) return "tables left out: " + listed(left_out);
  return "tables left out for want of " + listed(wanted) + ": " + listed(left_out);
}
