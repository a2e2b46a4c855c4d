// SPDX-License-Identifier: GPL-3.0-or-later
// An environment variable as a test found it, put back (or unset again) when
// the test is done, whatever the test set it to meanwhile.
#pragma once

#include <stdlib.h>

#include <string>

class SavedVariable {
 public:
  explicit SavedVariable(const char *name) : name_(name) {
    const char *value = getenv(name);
    had_ = value != nullptr;
    if (had_) value_ = value;
  }
  ~SavedVariable() {
    if (had_)
      setenv(name_, value_.c_str(), 1);
    else
      unsetenv(name_);
  }
  SavedVariable(const SavedVariable &) = delete;
  SavedVariable &operator=(const SavedVariable &) = delete;

 private:
  const char *name_;
  bool had_ = false;
  std::string value_;
};
