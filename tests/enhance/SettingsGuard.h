// Restores the settings fields a test changes.
#pragma once

#include <atomic>
#include <utility>
#include <vector>

#include "base/Settings.h"

namespace pagora::test {

class SettingsGuard {
 public:
  // Runs at scope exit, so a test that a failed ASSERT ends early still gets its restore.
  ~SettingsGuard() {
    for (auto& [field, value] : saved_) (Settings().*field).store(value);
  }
  void Set(std::atomic<int> SettingsRecord::*field, int value) {
    // The old value has to be saved before the store below overwrites it.
    saved_.emplace_back(field, (Settings().*field).load());
    (Settings().*field).store(value);
  }

 private:
  std::vector<std::pair<std::atomic<int> SettingsRecord::*, int>> saved_;
};

}  // namespace pagora::test
