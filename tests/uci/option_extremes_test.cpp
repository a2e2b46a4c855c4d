// SPDX-License-Identifier: GPL-3.0-or-later
// No value a GUI may send for a spin option leaves the engine unable to answer:
// every spin row, listed or not, is set to the ends of int, to +/-100000 and to
// its printed range's ends, and after each the engine must still answer
// isready at once and stop a `go infinite` with exactly one bestmove.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/options.h"
#include "uci/harness.h"

namespace {

// A short position: the first iteration is quick unless a setting lets it run away.
constexpr const char *POSITION = "position fen 7k/8/8/8/8/8/6Q1/K7 b - - 0 1";

struct Sweep {
  std::string option;
  std::string context;  // an option set first, so that the value is read at all
  std::vector<std::string> values;
};

std::vector<std::string> extreme_values(const char *range_text) {
  std::vector<std::string> values = {std::to_string(INT_MAX), std::to_string(INT_MIN), "100000", "-100000"};
  for (const char *key : {"min ", "max "}) {
    const char *at = std::strstr(range_text, key);
    if (at != nullptr) values.push_back(std::to_string(std::atoi(at + std::strlen(key))));
  }
  return values;
}

// Options whose value some paths read only under another setting: those are
// swept once more under it.
constexpr struct {
  const char *option, *context;
} CONTEXTS[] = {
    {"Focus Depth", "setoption name Pruning value Normal"},  // a profile with the focus search at PV nodes
    {"NullMove Reduction", "setoption name NullMove Pruning value Fail High"},
};

std::vector<Sweep> every_spin_option() {
  std::vector<Sweep> sweeps;
  for (const OptionEntry *row = option_table; row->name[0] != '\0'; ++row) {
    if (std::strcmp(row->ui_type, "spin") != 0) continue;
    sweeps.push_back({row->name, "", extreme_values(row->range_text)});
    for (const auto &context : CONTEXTS) {
      if (std::strcmp(row->name, context.option) == 0) {
        sweeps.push_back({row->name, context.context, extreme_values(row->range_text)});
      }
    }
  }
  return sweeps;
}

// One engine per option; returns what went wrong, empty when nothing did.
std::string run_sweep(const Sweep &sweep) {
  UciSession engine;
  if (!sweep.context.empty()) engine.send(sweep.context);
  for (const std::string &value : sweep.values) {
    const std::string what = sweep.option + " = " + value + ": ";
    engine.send("setoption name " + sweep.option + " value " + value);
    engine.send("isready");
    if (!engine.wait_for("^readyok$")) return what + "no readyok after setoption";
    std::size_t mark = engine.lines().size();
    engine.send(POSITION);
    engine.send("go infinite");
    engine.send("stop");
    engine.send("isready");
    if (!engine.wait_for("^readyok$")) return what + "no readyok after stop";
    std::size_t answers = engine.matching("^bestmove ", mark).size();
    if (answers != 1) return what + std::to_string(answers) + " bestmove lines";
  }
  engine.send("quit");
  if (engine.wait_exit() != 0) return sweep.option + ": no clean exit";
  return "";
}

TEST(OptionExtremes, EverySpinValueLeavesTheEngineAnswering) {
  const std::vector<Sweep> sweeps = every_spin_option();
  ASSERT_GT(sweeps.size(), 60u);
  std::atomic<std::size_t> next{0};
  std::mutex failures_lock;
  std::vector<std::string> failures;
  auto worker = [&] {
    for (std::size_t i = next++; i < sweeps.size(); i = next++) {
      std::string failure = run_sweep(sweeps[i]);
      if (failure.empty()) continue;
      std::lock_guard<std::mutex> hold(failures_lock);
      failures.push_back(failure);
    }
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) workers.emplace_back(worker);
  for (std::thread &t : workers) t.join();
  for (const std::string &failure : failures) ADD_FAILURE() << failure;
}

}  // namespace
