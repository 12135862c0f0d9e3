/*
 * Decides by an ordered list of rules whether a category's lines are shown, and writes lines to
 * standard error. Rule text is split into items by AddRules and parsed by AddRule; LogEnabled then
 * runs through the stored rules. The list is shared by all threads and guarded by the mutex in
 * Log. WriteLog does not consult the rules, so its caller must ask LogEnabled first, as LogLine
 * does.
 */
#include "base/Log.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace pagora {
namespace {

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
  }
  return "";
}

// One rule: a category pattern, the level it names (empty for all levels) and
// whether lines of it are shown.
struct Rule {
  std::string pattern;
  std::string level;
  bool enabled = true;
};

// Strips at most one star from each end, then picks the comparison. A lone "*" leaves an empty
// pattern with anyBefore set, and each name ends with the empty text, so it matches everything.
bool Matches(std::string_view pattern, std::string_view name) {
  const bool anyBefore = !pattern.empty() && pattern.front() == '*';
  if (anyBefore) pattern.remove_prefix(1);
  const bool anyAfter = !pattern.empty() && pattern.back() == '*';
  if (anyAfter) pattern.remove_suffix(1);
  if (anyBefore && anyAfter) return name.find(pattern) != std::string_view::npos;
  if (anyBefore) return name.ends_with(pattern);
  if (anyAfter) return name.starts_with(pattern);
  return name == pattern;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

void AddRule(std::vector<Rule>& rules, std::string_view item) {
  item = Trim(item);
  const auto equals = item.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view value = Trim(item.substr(equals + 1));
  // Items with any other value are dropped silently, and the rest of the rule text still applies.
  if (value != "true" && value != "false") return;
  Rule rule;
  rule.enabled = value == "true";
  std::string_view name = Trim(item.substr(0, equals));
  // "pagora.ocr.warning=false" becomes pattern "pagora.ocr" with level "warning". LogLevel has no
  // critical, so a rule for that level is stored but never applies.
  for (const char* level : {"debug", "info", "warning", "critical"}) {
    const std::string suffix = std::string(".") + level;
    if (name.ends_with(suffix)) {
      rule.level = level;
      name.remove_suffix(suffix.size());
      break;
    }
  }
  rule.pattern = name;
  rules.push_back(std::move(rule));
}

void AddRules(std::vector<Rule>& rules, std::string_view text) {
  while (!text.empty()) {
    const auto end = text.find_first_of(";\n");
    AddRule(rules, text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

struct Log {
  std::mutex mutex;
  std::vector<Rule> rules;
  Log() {
    if (const char* env = std::getenv("QT_LOGGING_RULES")) AddRules(rules, env);
  }
};

Log& TheLog() {
  // Built on first use, when the environment is read. SetLogRule also comes through here, so its
  // rules land behind the environment's and win over them.
  static Log log;
  return log;
}

}  // namespace

bool LogEnabled(const LogCategory& category, LogLevel level) {
  Log& log = TheLog();
  std::lock_guard lock(log.mutex);
  bool enabled = true;
  // No early exit, because the last matching rule decides: "*=false;pagora.ocr=true" shows
  // pagora.ocr alone.
  for (const Rule& rule : log.rules)
    if ((rule.level.empty() || rule.level == LevelName(level)) && Matches(rule.pattern, category.name))
      enabled = rule.enabled;
  return enabled;
}

void WriteLog(const LogCategory& category, LogLevel level, std::string_view message) {
  (void)level;
  std::string line = std::string(category.name) + ": ";
  line.append(message);
  line.push_back('\n');
  // One write per line so that lines of different threads do not interleave.
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    // A short write continues with the remainder; an error or zero gives up on the line, so
    // logging cannot loop forever.
    if (written <= 0) return;
    rest.remove_prefix(static_cast<size_t>(written));
  }
}

void SetLogRule(std::string_view rule) {
  Log& log = TheLog();
  std::lock_guard lock(log.mutex);
  AddRules(log.rules, rule);
}

}  // namespace pagora
