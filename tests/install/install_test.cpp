// SPDX-License-Identifier: GPL-3.0-or-later
// Installing the engine as a user or a packager does: `cmake --install` into a
// prefix, `cpack -G DEB` and the manual page, each checked from the outside with
// the tools a user runs. Every test works in a temporary directory of its own.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "uci/harness.h"

namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path &path) { return "'" + path.string() + "'"; }

// A fresh directory that is removed, with all it holds, at the end of the test.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quarvel-install-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto &entry : fs::recursive_directory_iterator(path, ignored))
      if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
};

// Every file below the directory (directories themselves left out), relative to it.
std::set<std::string> files_below(const fs::path &root) {
  std::set<std::string> found;
  for (const auto &entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) found.insert(fs::relative(entry.path(), root).string());
  }
  return found;
}

const std::set<std::string> INSTALLED_FILES = {"games/quarvel",
                                                "games/quarvel-egbb-gen",
                                                "lib/quarvel/egbbso64.so",
                                                "share/man/man6/quarvel.6.gz",
                                                "share/man/man6/quarvel-egbb-gen.6.gz",
                                                "share/doc/quarvel/README.md.gz",
                                                "share/doc/quarvel/options.md.gz",
                                                "share/doc/quarvel/book.md.gz",
                                                "share/doc/quarvel/bitbases.md.gz",
                                                "share/doc/quarvel/tablebases.md.gz",
                                                "share/doc/quarvel/copyright"};

// The package holds the Debian changelog besides.
const char *const CHANGELOG = "share/doc/quarvel/changelog.Debian.gz";

const std::set<std::string> TOOL_FILES = {"bin/quarvel-bench", "bin/quarvel-eval", "bin/quarvel-perft"};

CommandRun install_into(const fs::path &prefix, const std::string &component = "") {
  std::string command = std::string(QUARVEL_CMAKE) + " --install " + quoted(QUARVEL_BUILD_DIR) + " --prefix " +
                        quoted(prefix);
  if (!component.empty()) command += " --component " + component;
  return run_command(command);
}

// The engine in the given tree answers uci and, pointed at the bitbase library
// beside it, loads it without the failure message.
void expect_engine_works(const fs::path &engine, const fs::path &library_directory, const fs::path &working) {
  UciSession session(working.string(), engine.string());
  session.send("uci");
  ASSERT_TRUE(session.wait_for("^uciok$").has_value()) << engine;
  session.send("setoption name EGBB Path value " + library_directory.string());
  session.send("isready");
  ASSERT_TRUE(session.wait_for("^readyok$").has_value());
  session.send("position fen 8/8/8/4k3/8/8/4P3/4K3 w - - 0 1");
  session.send("go depth 6");
  ASSERT_TRUE(session.wait_for("^bestmove ").has_value());
  EXPECT_TRUE(session.matching("EgbbProbe").empty()) << "bitbase library not loaded from " << library_directory;
  session.send("quit");
  EXPECT_EQ(session.wait_exit(), 0);
}

// What the engine calls itself in its `id name` line.
std::string engine_identity(const fs::path &engine) {
  UciSession session("", engine.string());
  session.send("uci");
  auto line = session.wait_for("^id name ");
  session.send("quit");
  session.wait_exit();
  return line.has_value() ? line->substr(8) : "";
}

bool has_execute_bit(const fs::path &file) {
  return (fs::status(file).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

TEST(Install, DefaultInstallHoldsOnlyTheProgramsLibraryPagesAndDocuments) {
  TempDir temp;
  const fs::path prefix = temp.path / "prefix";
  CommandRun result = install_into(prefix);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(files_below(prefix), INSTALLED_FILES);
  EXPECT_TRUE(has_execute_bit(prefix / "games/quarvel"));
  EXPECT_TRUE(has_execute_bit(prefix / "games/quarvel-egbb-gen"));
  EXPECT_FALSE(has_execute_bit(prefix / "lib/quarvel/egbbso64.so"));
  // Gzipped as Debian ships them (the copyright file plain), and the same text
  // as in the source tree.
  for (const auto &[installed, source] : {std::pair{"share/man/man6/quarvel.6.gz", "doc/quarvel.6"},
                                          {"share/man/man6/quarvel-egbb-gen.6.gz", "doc/quarvel-egbb-gen.6"},
                                          {"share/doc/quarvel/README.md.gz", "README.md"},
                                          {"share/doc/quarvel/options.md.gz", "doc/options.md"},
                                          {"share/doc/quarvel/book.md.gz", "doc/book.md"},
                                          {"share/doc/quarvel/bitbases.md.gz", "doc/bitbases.md"},
                                          {"share/doc/quarvel/tablebases.md.gz", "doc/tablebases.md"},
                                          {"share/doc/quarvel/copyright", "doc/copyright"}}) {
    const std::string reader = std::string(installed).ends_with(".gz") ? "zcat " : "cat ";
    CommandRun same =
        run_command(reader + quoted(prefix / installed) + " | cmp - " + quoted(fs::path(QUARVEL_SOURCE_DIR) / source));
    EXPECT_EQ(same.status, 0) << installed << ": " << same.output;
  }
}

TEST(Install, ToolsComeOnlyWithTheirComponent) {
  TempDir temp;
  const fs::path prefix = temp.path / "prefix";
  CommandRun result = install_into(prefix, "tools");
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(files_below(prefix), TOOL_FILES);
}

TEST(Install, InstalledEngineAnswersAndLoadsItsBitbases) {
  TempDir temp;
  const fs::path prefix = temp.path / "prefix";
  CommandRun result = install_into(prefix);
  ASSERT_EQ(result.status, 0) << result.output;
  expect_engine_works(prefix / "games/quarvel", prefix / "lib/quarvel", temp.path);
}

// A bitbase directory holds its own copy of the library of the generator that
// made it (the installed one here), so it serves the engine when neither the
// build tree nor the installation is there any more. Without the KBNK file the
// library knows no answer for that ending.
void expect_bitbases_outlive_the_install(const fs::path &generator, const fs::path &engine,
                                         const fs::path &install_root, const fs::path &temp) {
  const fs::path bitbases = temp / "bitbases";
  CommandRun made = run_command(quoted(generator) + " --out " + quoted(bitbases) + " --men 3 kbnk");
  ASSERT_EQ(made.status, 0) << made.output;
  EXPECT_EQ(files_below(bitbases), (std::set<std::string>{"egbbso64.so", "kbk.qbb", "kbnk.qbb", "knk.qbb",
                                                           "kpk.qbb", "kqk.qbb", "krk.qbb"}));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(bitbases / "egbbso64.so"))) << "a copy, not a link";
  const fs::path kept_engine = temp / "engine" / "quarvel";
  fs::create_directory(temp / "engine");
  fs::copy_file(engine, kept_engine);
  fs::remove_all(install_root);

  UciSession session(temp.string(), kept_engine.string());
  session.send("setoption name EGBB Path value " + bitbases.string());
  session.send("position fen 8/8/8/4k3/8/8/8/KBN5 w - - 0 1");
  session.send("go depth 3");
  ASSERT_TRUE(session.wait_for("^bestmove ").has_value());
  EXPECT_TRUE(session.matching("EgbbProbe").empty());
  auto scores = session.matching(" score cp ");
  ASSERT_FALSE(scores.empty());
  std::smatch score;
  ASSERT_TRUE(std::regex_search(scores.back(), score, std::regex(" score cp (-?[0-9]+) "))) << scores.back();
  EXPECT_GE(std::stoi(score[1]), 20000) << "the KBNK file was not used: " << scores.back();
  session.send("quit");
  EXPECT_EQ(session.wait_exit(), 0);
}

TEST(Install, BitbasesOfTheInstalledGeneratorNeedNoInstallOrBuildTree) {
  TempDir temp;
  const fs::path prefix = temp.path / "prefix";
  CommandRun result = install_into(prefix);
  ASSERT_EQ(result.status, 0) << result.output;
  expect_bitbases_outlive_the_install(prefix / "games/quarvel-egbb-gen", prefix / "games/quarvel", prefix,
                                      temp.path);
}

// An install that cannot create the prefix stops at its first directory with
// CMake's own message and leaves nothing behind.
void expect_install_refused(const TempDir &temp, const fs::path &prefix) {
  const std::set<std::string> before = files_below(temp.path);
  CommandRun result = install_into(prefix);
  EXPECT_NE(result.status, 0);
  // CMake wraps its messages; compare with the blanks and line ends collapsed.
  const std::string message = std::regex_replace(result.output, std::regex(R"(\s+)"), " ");
  EXPECT_NE(message.find("CMake Error"), std::string::npos) << result.output;
  EXPECT_NE(message.find("cannot create directory: " + (prefix / "games").string()), std::string::npos)
      << result.output;
  EXPECT_EQ(files_below(temp.path), before);
}

TEST(Install, PrefixBelowAFileIsRefused) {
  TempDir temp;
  std::FILE *blocker = std::fopen((temp.path / "file").c_str(), "w");
  ASSERT_NE(blocker, nullptr);
  std::fclose(blocker);
  expect_install_refused(temp, temp.path / "file/prefix");
}

TEST(Install, ReadOnlyPrefixIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  TempDir temp;
  fs::create_directory(temp.path / "read-only");
  fs::permissions(temp.path / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
  expect_install_refused(temp, temp.path / "read-only/prefix");
}

// The documented options, as the manual page lists them: name, type, default
// and range, in the form of the engine's own `option` lines.
// A combo's line is given up to its choices, which follow in the engine's line.
struct DocumentedOption {
  std::string line;
  bool choices_follow;
};

std::vector<DocumentedOption> manual_options(const std::string &manual) {
  std::vector<DocumentedOption> options;
  const std::regex entry(R"re(\n\.BR "?(?:\\%)?([^"\n]+?)"? " \((\w+), default ([^,)]*)(?:, (\S+)\.\.(\S+))?\)"\n)re");
  for (std::sregex_iterator it(manual.begin(), manual.end(), entry), end; it != end; ++it) {
    const std::smatch &m = *it;
    std::string line = "option name " + m[1].str() + " type " + m[2].str() + " default " + m[3].str();
    if (m[4].matched) line += " min " + m[4].str() + " max " + m[5].str();
    const bool combo = m[2] == "combo";
    if (combo) line += " var ";
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    line = std::regex_replace(line, std::regex(R"(\\\(rs)"), "\\");
    options.push_back({line, combo});
  }
  return options;
}

std::string read_file(const fs::path &path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A reader of the installed README finds every document it sends them to: each
// file of /usr/share/doc/quarvel it names is installed, and each user document it
// names by its source-tree name (`doc/options.md`) is installed and named there
// by its installed path too (the Developing section lists the source tree's).
TEST(Install, EveryDocumentTheReadmeNamesIsInstalled) {
  TempDir temp;
  const fs::path prefix = temp.path / "prefix";
  CommandRun result = install_into(prefix);
  ASSERT_EQ(result.status, 0) << result.output;
  const fs::path installed = prefix / "share/doc/quarvel";
  const std::string readme = read_file(fs::path(QUARVEL_SOURCE_DIR) / "README.md");
  const std::regex named(R"(/usr/share/doc/quarvel/([\w.-]+))");
  for (std::sregex_iterator it(readme.begin(), readme.end(), named), end; it != end; ++it)
    EXPECT_TRUE(fs::exists(installed / (*it)[1].str())) << (*it)[0] << " is not installed";

  const std::size_t developing = readme.find("\n## Developing\n");
  ASSERT_NE(developing, std::string::npos);
  const std::string user_part = readme.substr(0, developing);
  const std::regex source_name(R"(`doc/([\w.-]+\.md)`)");
  int names = 0;
  for (std::sregex_iterator it(user_part.begin(), user_part.end(), source_name), end; it != end; ++it, ++names) {
    const std::string document = (*it)[1].str() + ".gz";
    EXPECT_TRUE(fs::exists(installed / document)) << (*it)[0] << " is not installed";
    EXPECT_NE(readme.find("/usr/share/doc/quarvel/" + document), std::string::npos)
        << (*it)[0] << " is not named by its installed path";
  }
  EXPECT_GE(names, 4) << "the names of the user documents were not found";
}

// The blank-line separated paragraphs of a text.
std::vector<std::string> paragraphs(const std::string &text) {
  std::vector<std::string> found;
  std::string current;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find_first_not_of(" \t") == std::string::npos) {
      if (!current.empty()) found.push_back(current);
      current.clear();
    } else {
      current += line + "\n";
    }
  }
  if (!current.empty()) found.push_back(current);
  return found;
}

// A paragraph whose every line is indented: a code block (Markdown) or an
// example (a rendered manual page), which the paragraph before it introduces.
bool is_indented_block(const std::string &paragraph, const std::string &indent) {
  std::istringstream lines(paragraph);
  for (std::string line; std::getline(lines, line);)
    if (!line.starts_with(indent)) return false;
  return true;
}

// The anchor a Markdown heading gets: lower case, punctuation dropped, blanks
// turned into hyphens.
std::string heading_anchor(const std::string &heading) {
  std::string anchor;
  for (char c : heading) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_') anchor += static_cast<char>(std::tolower(u));
    if (c == ' ') anchor += '-';
  }
  return anchor;
}

// What the package or an installation lacks: the build tree, the sources, the
// developer tools and documents, the setup script (a name at the start of a
// path, not inside one such as /usr/share/doc/quarvel).
const std::regex SOURCE_TREE_NAME(
    R"((^|[^\w./-])(build/|src/|tools/|tests/|doc/[\w.-]+|setup\.sh|COPYING\b|quarvel-(egdb-bench|bench|perft|eval)\b))");

// Every paragraph of an installed document that names something only the source
// tree has says so (a code block or example may leave it to the paragraph that
// introduces it).
void expect_source_tree_names_placed(const std::string &document, const std::string &text,
                                     const std::string &indent) {
  const std::vector<std::string> parts = paragraphs(text);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::smatch name;
    if (!std::regex_search(parts[i], name, SOURCE_TREE_NAME)) continue;
    std::size_t telling = i;
    while (telling > 0 && is_indented_block(parts[telling], indent)) --telling;
    const bool said = parts[i].find("source tree") != std::string::npos ||
                      parts[telling].find("source tree") != std::string::npos;
    EXPECT_TRUE(said) << document << " names " << name[2] << " without saying it is in the source tree:\n"
                      << parts[i];
  }
}

// The documents of an installed tree (a prefix, or the package's /usr) as a
// reader has them: every relative link of a Markdown document leads to a file
// of the installation, or to a heading of the document itself; every name of
// the source tree in them and in the manual pages says where it is.
void expect_documents_true_as_installed(const fs::path &usr, const fs::path &temp) {
  const fs::path doc_dir = usr / "share/doc/quarvel";
  int documents = 0;
  for (const auto &entry : fs::directory_iterator(doc_dir)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".md.gz")) continue;
    ++documents;
    CommandRun text = run_command("zcat " + quoted(entry.path()));
    ASSERT_EQ(text.status, 0) << name;
    std::set<std::string> anchors;
    const std::regex heading(R"((^|\n)#+ +([^\n]+))");
    for (std::sregex_iterator it(text.output.begin(), text.output.end(), heading), end; it != end; ++it)
      anchors.insert(heading_anchor((*it)[2].str()));
    // Inline links, reference definitions and HTML links.
    const std::regex link(R"re(\]\(([^)\s]*)[^)]*\)|(^|\n) {0,3}\[[^\]\n]+\]: *(\S+)|(href|src)="([^"]*)")re");
    int links = 0;
    for (std::sregex_iterator it(text.output.begin(), text.output.end(), link), end; it != end; ++it, ++links) {
      const std::string target = (*it)[1].matched ? (*it)[1].str() : (*it)[3].matched ? (*it)[3].str() : (*it)[5].str();
      if (std::regex_search(target, std::regex("^[a-z][a-z0-9+.-]*:"))) continue;  // a URL
      if (target.starts_with("#")) {
        EXPECT_TRUE(anchors.contains(target.substr(1))) << name << ": no heading for the link " << target;
        continue;
      }
      const fs::path file = doc_dir / target.substr(0, target.find('#'));
      EXPECT_TRUE(!target.empty() && fs::exists(file)) << name << ": the link " << target << " leads to no installed file";
    }
    expect_source_tree_names_placed(name, text.output, "    ");
  }
  EXPECT_GE(documents, 5) << "the installed documents were not found in " << doc_dir;

  // The manual pages, rendered as man shows them; an example is indented by 7
  // more columns than its paragraph.
  for (const char *page : {"quarvel", "quarvel-egbb-gen"}) {
    const fs::path text = temp / (std::string(page) + ".rendered");
    CommandRun man = run_command("LC_ALL=C MANWIDTH=200 man -l " +
                                 quoted(usr / "share/man/man6" / (std::string(page) + ".6.gz")) + " > " + quoted(text));
    ASSERT_EQ(man.status, 0) << page << ": " << man.output;
    expect_source_tree_names_placed(page, read_file(text), "              ");
  }
}

TEST(Install, InstalledDocumentsLeadOnlyToInstalledFiles) {
  TempDir temp;
  const fs::path prefix = temp.path / "prefix";
  CommandRun result = install_into(prefix);
  ASSERT_EQ(result.status, 0) << result.output;
  expect_documents_true_as_installed(prefix, temp.path);
}

// The checks find what they are for: a link to a document by its source-tree
// name, a link to a heading that is not there, and a build path named without
// its place.
TEST(Install, DocumentCheckFindsDeadLinksAndUnplacedNames) {
  TempDir temp;
  const fs::path prefix = temp.path / "prefix";
  CommandRun result = install_into(prefix);
  ASSERT_EQ(result.status, 0) << result.output;
  const fs::path bad = temp.path / "bad.md";
  std::ofstream(bad) << "# Bad\n\nSee [the bitbases](bitbases.md) and [below](#nowhere).\n\n"
                        "Run `build/quarvel-egbb-gen --men 4`.\n\nThe same in the source tree:\n\n"
                        "    build/quarvel-egbb-gen --men 3\n";
  ASSERT_EQ(run_command("gzip -9n -c " + quoted(bad) + " > " + quoted(prefix / "share/doc/quarvel/bad.md.gz")).status, 0);
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    expect_documents_true_as_installed(prefix, temp.path);
  }
  std::vector<std::string> messages;
  for (int i = 0; i < failures.size(); ++i) messages.push_back(failures.GetTestPartResult(i).message());
  ASSERT_EQ(messages.size(), 3u) << ::testing::PrintToString(messages);
  EXPECT_NE(messages[0].find("the link bitbases.md leads to no installed file"), std::string::npos) << messages[0];
  EXPECT_NE(messages[1].find("no heading for the link #nowhere"), std::string::npos) << messages[1];
  EXPECT_NE(messages[2].find("names build/ without saying"), std::string::npos) << messages[2];
}

TEST(ManualPage, RendersWithoutWarnings) {
  TempDir temp;
  ASSERT_EQ(install_into(temp.path, "").status, 0);
  // Each page with a phrase that its text must hold once rendered.
  for (const auto &[page, phrase] : {std::pair{"quarvel", "EGBB Path"}, {"quarvel-egbb-gen", "--verify"}}) {
    const fs::path source = fs::path(QUARVEL_SOURCE_DIR) / "doc" / (std::string(page) + ".6");
    CommandRun groff = run_command("groff -ww -man -z " + quoted(source));
    EXPECT_EQ(groff.status, 0) << page;
    EXPECT_EQ(groff.output, "") << page;
    // The installed, gzipped page through man itself, as a user reads it.
    const fs::path text = temp.path / (std::string(page) + ".txt");
    CommandRun man = run_command("LC_ALL=C MANWIDTH=80 man --warnings -l " +
                                 quoted(temp.path / "share/man/man6" / (std::string(page) + ".6.gz")) + " > " +
                                 quoted(text));
    EXPECT_EQ(man.status, 0) << page;
    EXPECT_EQ(man.output, "") << page;
    const std::string rendered = read_file(text);
    EXPECT_NE(rendered.find(phrase), std::string::npos) << page;
    // Dated, and pointing to the other programs a user needs.
    EXPECT_TRUE(std::regex_search(rendered, std::regex(R"(\b2\d{3}-\d\d-\d\d\b)"))) << page << ": no date";
    for (const char *other : {"xboard(6)", "polyglot(6)"})
      EXPECT_NE(rendered.find(other), std::string::npos) << page << ": SEE ALSO lacks " << other;
  }
}

// The page describes the engine that is built: its name and version, and the
// defaults and ranges of the options it documents.
TEST(ManualPage, MatchesTheEngine) {
  const std::string manual = read_file(fs::path(QUARVEL_SOURCE_DIR) / "doc/quarvel.6");
  const std::string identity = engine_identity(QUARVEL_BINARY);
  ASSERT_FALSE(identity.empty());
  // The title line follows the page's leading comments.
  const size_t title_start = manual.find("\n.TH ") + 1;
  const std::string title = manual.substr(title_start, manual.find('\n', title_start) - title_start);
  EXPECT_TRUE(title.starts_with(".TH QUARVEL 6 ")) << title;
  EXPECT_NE(title.find("\"" + identity + "\""), std::string::npos) << title;
  EXPECT_NE(manual.find("id name " + identity + "\n"), std::string::npos) << "the example session";

  UciSession engine;
  engine.send("uci");
  ASSERT_TRUE(engine.wait_for("^uciok$").has_value());
  const std::vector<std::string> listed = engine.matching("^option name ");
  const std::vector<DocumentedOption> documented = manual_options(manual);
  EXPECT_GE(documented.size(), 14u);
  for (const DocumentedOption &option : documented) {
    bool found = false;
    for (const std::string &line : listed)
      found = found || (option.choices_follow ? line.starts_with(option.line) : line == option.line);
    EXPECT_TRUE(found) << "the manual page says: " << option.line;
  }
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

// The Debian version of the engine's identity: "Quarvel 2.3.3f Test Beta" is
// version 2.3.3f, the words after it a pre-release that sorts before it.
std::string package_version(const std::string &identity) {
  std::vector<std::string> words;
  std::string word;
  for (char c : identity + " ") {
    if (c != ' ') {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (words.size() < 2) return "";
  std::string version = words[1];
  for (std::size_t i = 2; i < words.size(); ++i) version += (i == 2 ? "~" : ".") + words[i];
  return version;
}

std::string field(const fs::path &package, const std::string &name) {
  CommandRun result = run_command("dpkg-deb -f " + quoted(package) + " " + name);
  return result.status == 0 ? result.output : "";
}

TEST(Package, DebInstallsTheEngineUnderUsrWithItsDependencies) {
  if (QUARVEL_SANITIZED) GTEST_SKIP() << "the package is made from the Release build";
  TempDir temp;
  CommandRun made =
      run_command(std::string(QUARVEL_CPACK) + " -G DEB --config " +
                  quoted(fs::path(QUARVEL_BUILD_DIR) / "CPackConfig.cmake") + " -B " + quoted(temp.path / "out"));
  ASSERT_EQ(made.status, 0) << made.output;
  // A clean build packs without warnings, which a user would take for a fault.
  EXPECT_EQ(made.output.find("Warning"), std::string::npos) << made.output;

  const std::string upstream = package_version(engine_identity(QUARVEL_BINARY));
  ASSERT_FALSE(upstream.empty());
  const std::string version = upstream + "-" + QUARVEL_PACKAGE_REVISION;
  const std::string architecture = run_command("dpkg --print-architecture").output;
  const fs::path package =
      temp.path / "out" / ("quarvel_" + version + "_" + architecture.substr(0, architecture.find('\n')) + ".deb");
  ASSERT_TRUE(fs::exists(package)) << made.output;

  EXPECT_EQ(field(package, "Package"), "quarvel\n");
  EXPECT_EQ(field(package, "Version"), version + "\n");
  EXPECT_EQ(field(package, "Section"), "games\n");
  EXPECT_TRUE(std::regex_match(field(package, "Maintainer"), std::regex("[^<>\n]+ <[^<>@ ]+@[^<>@ ]+>\n")))
      << field(package, "Maintainer");
  const std::string depends = field(package, "Depends");
  // The tablebase library the engine links, the C++ runtime and the C library.
  for (const char *library : {"libgaviotatb1", R"(libstdc\+\+6)", "libc6"})
    EXPECT_TRUE(std::regex_search(depends, std::regex(std::string("(^|, )") + library + "( |,|\n)")))
        << library << " missing from: " << depends;

  // Every file of the package, owned by root, in the /usr tree.
  CommandRun listing = run_command("dpkg-deb -c " + quoted(package));
  ASSERT_EQ(listing.status, 0) << listing.output;
  std::set<std::string> files;
  const std::regex file_line(R"(^-\S+ (\S+) +\d+ \S+ \S+ \./(\S+)$)");
  std::size_t start = 0;
  for (std::size_t end; (end = listing.output.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = listing.output.substr(start, end - start);
    std::smatch m;
    if (!std::regex_match(line, m, file_line)) continue;
    EXPECT_EQ(m[1], "root/root") << line;
    files.insert(m[2]);
  }
  std::set<std::string> expected = {std::string("usr/") + CHANGELOG};
  for (const std::string &file : INSTALLED_FILES) expected.insert("usr/" + file);
  EXPECT_EQ(files, expected) << listing.output;

  // Nothing to run at installation: the bitbase library is private and needs
  // no ldconfig.
  CommandRun control = run_command("dpkg-deb --ctrl-tarfile " + quoted(package) + " | tar -t");
  ASSERT_EQ(control.status, 0) << control.output;
  for (const char *script : {"preinst", "postinst", "prerm", "postrm", "triggers"})
    EXPECT_EQ(control.output.find(script), std::string::npos) << control.output;

  // lintian, Debian's package checker, finds no error and no warning
  // (informational notes such as the hardening flags may remain).
  CommandRun lint = run_command("lintian --fail-on error,warning " + quoted(package) + " 2>/dev/null");
  EXPECT_EQ(lint.status, 0) << lint.output;
  EXPECT_FALSE(std::regex_search(lint.output, std::regex("(^|\n)[EW]: "))) << lint.output;

  // Unpacked without installing it: the engine runs from there, and its
  // binaries carry no search path back into the build tree.
  const fs::path root = temp.path / "root";
  CommandRun unpacked = run_command("dpkg-deb -x " + quoted(package) + " " + quoted(root));
  ASSERT_EQ(unpacked.status, 0) << unpacked.output;
  expect_engine_works(root / "usr/games/quarvel", root / "usr/lib/quarvel/", temp.path);
  // Its documents lead only to its own files.
  expect_documents_true_as_installed(root / "usr", temp.path);
  // The copyright file in the machine-readable format, naming the licence,
  // and the changelog of this very version.
  const std::string copyright = read_file(root / "usr/share/doc/quarvel/copyright");
  EXPECT_TRUE(copyright.starts_with("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
  EXPECT_NE(copyright.find("\nLicense: GPL-3.0-or-later\n"), std::string::npos) << copyright;
  CommandRun changelog = run_command("zcat " + quoted(root / "usr" / CHANGELOG));
  EXPECT_TRUE(changelog.output.starts_with("quarvel (" + version + ") ")) << changelog.output;
  for (const char *binary : {"usr/games/quarvel", "usr/games/quarvel-egbb-gen", "usr/lib/quarvel/egbbso64.so"}) {
    CommandRun dynamic = run_command("readelf -d " + quoted(root / binary));
    EXPECT_EQ(dynamic.status, 0);
    EXPECT_EQ(dynamic.output.find("PATH"), std::string::npos) << binary << ":\n" << dynamic.output;
  }
  // The packaged generator makes bitbases that keep working without it.
  expect_bitbases_outlive_the_install(root / "usr/games/quarvel-egbb-gen", root / "usr/games/quarvel", root,
                                      temp.path);
}

}  // namespace
