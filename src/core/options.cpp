// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/options.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/util.h"

// clang-format off
OptionEntry option_table[OPTION_COUNT + 1] = {
  {"Hash", true, "32", "spin", "min 4 max 1024", nullptr},
  {"NalimovPath", true, "<empty>", "string", "", nullptr},
  {"NalimovCache", true, "16", "spin", "min 1 max 512", nullptr},
  {"EGBB Path", true, "egbb\\", "string", "", nullptr},
  {"EGBB Cache", true, "16", "spin", "min 16 max 512", nullptr},
  {"Ponder", true, "false", "check", "", nullptr},
  {"OwnBook", true, "true", "check", "", nullptr},
  {"MultiPV", true, "1", "spin", "min 1 max 256", nullptr},
  {"UCI_Chess960", true, "false", "check", "", nullptr},
  {"UCI_EngineAbout", true, "Quarvel by Odric Vantelle and Teodar Holsk", "string", "", nullptr},
  {"BookFile", true, "book.bin", "string", "", nullptr},
  {"Time Allocation", true, "100", "spin", "min 0 max 400", nullptr},
  {"EGTB", true, "true", "check", "", nullptr},
  {"EGTB Depth", false, "8", "spin", "min 0 max 20", nullptr},
  {"NullMove Pruning", false, "Always", "combo", "var Always var Fail High", nullptr},
  {"NullMove Reduction", false, "3", "spin", "min 1 max 3", nullptr},
  {"Verification Search", false, "Always", "combo", "var Always var Endgame var Never", nullptr},
  {"Verification Reduction", false, "5", "spin", "min 1 max 8", nullptr},
  {"Quiescence Checks", false, "2", "spin", "min 1 max 3", nullptr},
  {"Quiescence Checks EV", true, "2", "spin", "min 1 max 8", nullptr},
  {"Quiescence Checks Single EV", false, "1", "spin", "min 1 max 12", nullptr},
  {"Pruning", false, "Crazy", "combo", "var Normal var Quarvel23 var Rivad-64 var Aggressive var Very Aggressive var Quarvel051103 var Crazy var Very Crazy", nullptr},
  {"Focus Depth", false, "1", "spin", "min 0 max 4", nullptr},
  {"Search Focus Ext", false, "false", "check", "", nullptr},
  {"Use Aspiration search", false, "false", "check", "", nullptr},
  {"Use Fast Eval", true, "true", "check", "", nullptr},
  {"Extend Mate Threats", true, "false", "check", "", nullptr},
  {"PPExt", true, "true", "check", "", nullptr},
  {"Extend Checks", true, "true", "check", "", nullptr},
  {"Round Eval", true, "false", "check", "", nullptr},
  {"Material", false, "100", "spin", "min 0 max 400", nullptr},
  {"Piece Activity", false, "100", "spin", "min 0 max 400", nullptr},
  {"King Safety", false, "100", "spin", "min 0 max 400", nullptr},
  {"Play Style", true, "Normal", "combo", "var Cowardly var Passive var Normal var Semi-Aggressive var Aggressive var Very-Aggressive var Gambit", nullptr},
  {"Gambit Level", false, "30", "spin", "min 0 max 50", nullptr},
  {"Pawn Shielding Hard", true, "200", "spin", "min 0 max 400", nullptr},
  {"Pawn Shielding Soft", true, "100", "spin", "min 0 max 400", nullptr},
  {"Pawn Structure", false, "100", "spin", "min 0 max 400", nullptr},
  {"Passed Pawns", false, "100", "spin", "min 0 max 400", nullptr},
  {"Knight Tropism", true, "100", "spin", "min 0 max 200", nullptr},
  {"Queen Tropism", true, "100", "spin", "min 0 max 200", nullptr},
  {"King Center Endgame", true, "12", "spin", "min 0 max 20", nullptr},
  {"King Sideline Penalty", false, "false", "check", "", nullptr},
  {"Pawn Opening", true, "80", "spin", "min 0 max 2000", nullptr},
  {"Pawn Endgame", true, "90", "spin", "min 0 max 2000", nullptr},
  {"Knight Value", true, "325", "spin", "min 0 max 2000", nullptr},
  {"Bishop Value", true, "325", "spin", "min 0 max 2000", nullptr},
  {"Rook Value", true, "500", "spin", "min 0 max 2000", nullptr},
  {"Queen Value", true, "975", "spin", "min 0 max 2000", nullptr},
  {"New Passed Pawn Eval", true, "false", "check", "", nullptr},
  {"Use PPP", false, "true", "check", "", nullptr},
  {"PPP Level", false, "15", "spin", "min 0 max 40", nullptr},
  {"Start Max PP Level", false, "140", "spin", "min 0 max 200", nullptr},
  {"Pawn Protected PP Level", false, "30", "spin", "min 0 max 50", nullptr},
  {"Pawn Duo PP Level", false, "30", "spin", "min 0 max 50", nullptr},
  {"Rook Behind PP Level", false, "30", "spin", "min 0 max 50", nullptr},
  {"Rook Behind Opp PP Level", false, "30", "spin", "min 0 max 50", nullptr},
  {"King Attack PP Level", true, "5", "spin", "min 0 max 50", nullptr},
  {"King Defend PP Level", true, "20", "spin", "min 0 max 50", nullptr},
  {"Pawn Duo", true, "false", "check", "", nullptr},
  {"Pawn Duo Weight", true, "2", "spin", "min 0 max 10", nullptr},
  {"Pawn Duo Weight (Endgame)", true, "1", "spin", "min 0 max 10", nullptr},
  {"Pawn Duo File a+b or g+h", true, "1", "spin", "min 0 max 25", nullptr},
  {"Pawn Duo File b+c or f+g", true, "2", "spin", "min 0 max 25", nullptr},
  {"Pawn Duo File c+d or e+f", true, "3", "spin", "min 0 max 25", nullptr},
  {"Pawn Duo File d+e", true, "4", "spin", "min 0 max 25", nullptr},
  {"Pawn Duo File a+b or g+h (Endgame)", true, "4", "spin", "min 0 max 25", nullptr},
  {"Pawn Duo File b+c or f+g (Endgame)", true, "4", "spin", "min 0 max 25", nullptr},
  {"Pawn Duo File c+d or e+f (Endgame)", true, "4", "spin", "min 0 max 25", nullptr},
  {"Pawn Duo File d+e (Endgame)", true, "4", "spin", "min 0 max 25", nullptr},
  {"Pawn Duo Rank 2", true, "0", "spin", "min 0 max 25", nullptr},
  {"Pawn Duo Rank 3", true, "0", "spin", "min 0 max 25", nullptr},
  {"Pawn Duo Rank 4", true, "4", "spin", "min 0 max 25", nullptr},
  {"Pawn Duo Rank 5", true, "5", "spin", "min 0 max 25", nullptr},
  {"Pawn Duo Rank 6", true, "6", "spin", "min 0 max 25", nullptr},
  {"Pawn Duo Rank 7", true, "7", "spin", "min 0 max 25", nullptr},
  {"Use Knight in Hole Bonus", true, "true", "check", "", nullptr},
  {"Use Bishop in Hole Bonus", true, "false", "check", "", nullptr},
  {"Use Bad Bishop", true, "false", "check", "", nullptr},
  {"BadBishop Opening", true, "60", "spin", "min 0 max 200", nullptr},
  {"BadBishop Endgame", true, "110", "spin", "min 0 max 200", nullptr},
  {"BISHOP PAIR VS NO MINORS", true, "50", "spin", "min 50 max 150", nullptr},
  {"Use piece combos", true, "true", "check", "", nullptr},
  {"QB WORSE THAN QN PENALTY", true, "10", "spin", "min 0 max 50", nullptr},
  {"RB BETTER THAN RN BONUS", true, "10", "spin", "min 0 max 50", nullptr},
  {"QRB BETTER THAN QRN BONUS", true, "10", "spin", "min 0 max 50", nullptr},
  {"B BETTER THAN N BONUS", true, "10", "spin", "min 0 max 50", nullptr},
  {"Two Rook Penalty", false, "0", "spin", "min 0 max 50", nullptr},
  {"Two Knight Penalty", false, "0", "spin", "min 0 max 50", nullptr},
  {"Rook Attack", true, "7", "spin", "min 5 max 7", nullptr},
  {"Use Pieces over queen bonus", false, "true", "check", "", nullptr},
  {"Pieces over queen bonus", true, "0", "spin", "min 0 max 50", nullptr},
  {"Rook over Knight bonus", false, "0", "spin", "min 0 max 100", nullptr},
  {"Rook over Knight endgame bonus", true, "0", "spin", "min 0 max 100", nullptr},
  {"Piece Pawn Score Adjustment", true, "false", "check", "", nullptr},
  {"Contempt Factor", true, "0", "spin", "min -1000 max 1000", nullptr},
  {"", false, "", "", "", nullptr},
};
// clang-format on

void option_defaults() {
  // The row with the empty name ends the table, so new rows must go before it. Until this loop has
  // run, the current values are null pointers and the readers below have no text to work on;
  // running it again puts each option back to its default.
  for (OptionEntry *row = option_table; row->name[0] != '\0'; ++row) {
    option_store(row->name, row->default_value);
  }
}

// The result points into the table itself, so a change made through it changes the option. Names
// are compared without regard to case and the first match wins, which means two rows differing
// only in case would leave the second unreachable.
OptionEntry *option_lookup(const char *name) {
  for (OptionEntry *row = option_table; row->name[0] != '\0'; ++row) {
    if (text_same_nocase(row->name, name)) return row;
  }
  return nullptr;
}

// Takes the text as it comes: neither the option's type nor its range is checked here. Storing
// "5000" for Hash succeeds, and the limit of 1024 takes effect only when the value is read through
// option_number_in_range. An unknown name changes nothing and returns false.
bool option_store(const char *name, const char *value) {
  OptionEntry *row = option_lookup(name);
  if (row == nullptr) return false;
  std::size_t length = std::strlen(value);
  // The row owns a private copy, so the caller may reuse or release its own buffer afterwards. The
  // extra byte holds the terminator, which the copy below includes.
  char *copy = static_cast<char *>(my_malloc(length + 1));
  std::memcpy(copy, value, length + 1);
  // The old text is released only after the new one has been copied, so `value` may be the row's
  // own current text, as when a result of option_get is stored back. Releasing it first would make
  // the copy read freed memory.
  my_free(row->value);
  row->value = copy;
  return true;
}

// Returns the row's own text, not a copy. The next option_store for the same option releases it,
// so a caller that needs the text for longer must copy it.
const char *option_get(const char *name) {
  const OptionEntry *row = option_lookup(name);
  // An unknown name is treated as a programming error, unlike in option_store, where it is only
  // reported. The line below relies on this call not returning, since row is null here.
  if (row == nullptr) my_error_exit("option_get(): unknown option \"%s\"\n", name);
  return row->value;
}

bool option_flag(const char *name) {
  const char *value = option_get(name);
  // Words match in either case, the digit only exactly. Any other text reads as false, so "on" or
  // "2" switches an option off without an error.
  return text_same_nocase(value, "true") || text_same_nocase(value, "yes") || text_same(value, "1");
}

// The atoi rule (blanks, a sign, digits), held within the range of int so that
// no text can overflow the reading.
int option_number(const char *name) {
  // Reading stops at the first character that does not belong to the number: "12abc" gives 12, and
  // text without leading digits, such as "Normal", gives 0. A value too large even for long long
  // comes back as that type's limit, which the tests below then reduce.
  long long value = std::strtoll(option_get(name), nullptr, 10);
  // Narrowing without this test could change the value entirely; "3000000000" gives 2147483647
  // instead.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

namespace {

// Reads the number after `key` in a range text such as "min 0 max 400".
bool range_bound(const char *range, const char *key, int &bound) {
  // The key carries its trailing space, so the number starts right after it. For "min -1000 max
  // 1000" the key "max " yields 1000, and atoi stops at the next blank, so "min " yields -1000.
  // Text without the key, such as a combo's list of choices, returns false and leaves `bound`
  // untouched.
  const char *at = std::strstr(range, key);
  if (at == nullptr) return false;
  bound = std::atoi(at + std::strlen(key));
  return true;
}

}  // namespace

int option_number_in_range(const char *name) {
  int value = option_number(name);
  // The row needs no null test: option_number has already looked the name up through option_get,
  // which does not get past an unknown one.
  const OptionEntry *row = option_lookup(name);
  int low = 0;
  int high = 0;
  // The && order matters: `low` holds a real limit only after range_bound has returned true.
  // Without a limit in the text the value passes unchanged, so the initial zeros never act as
  // bounds. For Rook Attack, "min 5 max 7", a stored "9" gives 7, while unreadable text gives 0
  // and is raised to 5. The stored text stays as it was; only the returned number is held in
  // range.
  if (range_bound(row->range_text, "min ", low) && value < low) value = low;
  if (range_bound(row->range_text, "max ", high) && value > high) value = high;
  return value;
}
