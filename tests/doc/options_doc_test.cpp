// SPDX-License-Identifier: GPL-3.0-or-later
// doc/options.md, the option reference, against the engine: every row of its
// tables names an option with the engine's type, default, range and listing,
// and every option has exactly one row.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "core/options.h"
#include "uci/harness.h"

namespace {

struct DocRow {
  std::string type, default_value, range_text;
  bool listed;
};

// The doc writes "4..1024" for "min 4 max 1024", "A, B" for "var A var B" and
// "-" for no range.
std::string range_text_of(const std::string &type, const std::string &range) {
  if (range == "-") return "";
  if (type == "spin") {
    std::smatch m;
    if (!std::regex_match(range, m, std::regex(R"((-?\d+)\.\.(-?\d+))"))) return "unreadable: " + range;
    return "min " + m[1].str() + " max " + m[2].str();
  }
  std::string text;
  std::stringstream choices(range);
  for (std::string choice; std::getline(choices, choice, ',');)
    text += (text.empty() ? "var " : " var ") + choice.substr(choice.find_first_not_of(' '));
  return text;
}

std::map<std::string, DocRow> documented_options(std::vector<std::string> &duplicates) {
  std::ifstream file(std::string(QUARVEL_SOURCE_DIR) + "/doc/options.md");
  const std::regex row(R"(^\| `([^`]+)` \| (\w+) \| `([^`]*)` \| ([^|]*[^ |]) \| (yes|no) \|)");
  std::map<std::string, DocRow> rows;
  for (std::string line; std::getline(file, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, row)) continue;
    DocRow doc{m[2], m[3], range_text_of(m[2], m[4]), m[5] == "yes"};
    if (!rows.emplace(m[1], doc).second) duplicates.push_back(m[1]);
  }
  return rows;
}

TEST(OptionReference, AgreesWithTheEngineTable) {
  std::vector<std::string> duplicates;
  const std::map<std::string, DocRow> rows = documented_options(duplicates);
  EXPECT_TRUE(duplicates.empty()) << "documented twice: " << duplicates.front();
  std::set<std::string> in_table;
  for (const OptionEntry *entry = option_table; entry->name[0] != '\0'; ++entry) {
    in_table.insert(entry->name);
    auto found = rows.find(entry->name);
    if (found == rows.end()) {
      ADD_FAILURE() << "doc/options.md lacks " << entry->name;
      continue;
    }
    const DocRow &doc = found->second;
    EXPECT_EQ(doc.type, entry->ui_type) << entry->name;
    EXPECT_EQ(doc.default_value, entry->default_value) << entry->name;
    EXPECT_EQ(doc.range_text, entry->range_text) << entry->name;
    EXPECT_EQ(doc.listed, entry->listed) << entry->name;
  }
  for (const auto &[name, doc] : rows) EXPECT_TRUE(in_table.count(name)) << "no such option: " << name;
  EXPECT_EQ(rows.size(), 96u);
}

// What a GUI sees: the rows marked listed give exactly the engine's option lines.
TEST(OptionReference, ListedRowsAreTheUciListing) {
  std::vector<std::string> duplicates;
  std::set<std::string> expected;
  for (const auto &[name, doc] : documented_options(duplicates)) {
    if (!doc.listed) continue;
    std::string line = "option name " + name + " type " + doc.type + " default " + doc.default_value;
    if (!doc.range_text.empty()) line += " " + doc.range_text;
    expected.insert(line);
  }
  UciSession engine;
  engine.send("uci");
  ASSERT_TRUE(engine.wait_for("^uciok$").has_value());
  const std::vector<std::string> listed = engine.matching("^option name ");
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
  EXPECT_EQ(listed.size(), 67u);
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

}  // namespace
