// Diagnostics on standard error, by named category ("pagora.recognition"),
// for the rooms that do not use Qt. A line reads "category: message", the
// form Qt's default message handler gives the shell's own categories, and
// debug, info and warning lines are all shown unless a rule turns them off.
//
// Rules come from QT_LOGGING_RULES (read once, "name.level=true|false" items
// separated by ';' or new lines, "*" at either end of a name matches any
// text there) so that one setting controls the whole program's log, and
// from SetLogRule (the command-line front end silences lines it reports
// itself). A later rule overrides an earlier one; the program's own rules
// come after the environment's.
//
// Writing is thread-safe: each line is one write to standard error.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace pagora {

enum class LogLevel { Debug, Info, Warning };

// The category a source file logs under; a plain value, no registration.
struct LogCategory {
  const char* name;
};

bool LogEnabled(const LogCategory& category, LogLevel level);
void WriteLog(const LogCategory& category, LogLevel level, std::string_view message);

// Adds a rule in the QT_LOGGING_RULES form, e.g. "pagora.recognition.warning=false".
void SetLogRule(std::string_view rule);

// One log line built with <<; items are separated by one space, as in the
// shell's Qt log, and the line is written when it goes out of scope.
class LogLine {
 public:
  LogLine(const LogCategory& category, LogLevel level)
      : category_(category), level_(level), enabled_(LogEnabled(category, level)) {}
  LogLine(const LogLine&) = delete;
  LogLine& operator=(const LogLine&) = delete;
  ~LogLine() {
    if (enabled_) WriteLog(category_, level_, text_.str());
  }

  template <typename T>
  LogLine& operator<<(const T& item) {
    if (!enabled_) return *this;
    if (!first_) text_ << ' ';
    first_ = false;
    if constexpr (std::is_same_v<T, bool>)
      text_ << (item ? "true" : "false");
    else
      text_ << item;
    return *this;
  }

 private:
  LogCategory category_;
  LogLevel level_;
  bool enabled_;
  bool first_ = true;
  std::ostringstream text_;
};

inline LogLine LogDebug(const LogCategory& category) { return {category, LogLevel::Debug}; }
inline LogLine LogInfo(const LogCategory& category) { return {category, LogLevel::Info}; }
inline LogLine LogWarning(const LogCategory& category) { return {category, LogLevel::Warning}; }

}  // namespace pagora
