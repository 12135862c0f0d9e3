/*
 * Parses the text afresh on each call into line offsets, then finds the section and the key by
 * those offsets. Lookup and editing share SplitLines, FindSection and FindKeyLine, so the line
 * that is rewritten is the same one that would be read. IniWithValue copies the input around a
 * single changed or added place, which is how the other bytes survive. The views and offsets point
 * into the caller's text and are used only during the call.
 */
#include "base/IniText.h"

#include <charconv>
#include <cstdint>
#include <cstddef>
#include <vector>

namespace pagora {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// One line of the file: [begin, contentEnd) is the text without its line
// ending, [contentEnd, end) the ending ("\n", "\r\n" or nothing at the end).
struct Line {
  size_t begin;
  size_t contentEnd;
  size_t end;
};

// The lines cover the text without gaps or overlaps, which the editing code relies on when it
// copies by offset. Empty text gives no lines, and a final newline does not start another one.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      lines.push_back({pos, text.size(), text.size()});
      break;
    }
    // For "a\r\n" the newline is at 2, so the content ends at 1 and the line at 3. The test nl >
    // pos keeps the look-back within the current line.
    size_t contentEnd = (nl > pos && text[nl - 1] == '\r') ? nl - 1 : nl;
    lines.push_back({pos, contentEnd, nl + 1});
    pos = nl + 1;
  }
  return lines;
}

std::optional<std::string_view> SectionName(std::string_view content) {
  std::string_view t = Trim(content);
  // "[ Main ]" gives "Main". "[Main] ; note" is no header, because the last character must be the
  // bracket.
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') return Trim(t.substr(1, t.size() - 2));
  return std::nullopt;
}

// Where the section's lines are: the header's index, and one past its last line.
struct SectionSpan {
  size_t header;
  size_t end;
};

std::optional<SectionSpan> FindSection(std::string_view text, const std::vector<Line>& lines,
                                       std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    auto name = SectionName(text.substr(lines[i].begin, lines[i].contentEnd - lines[i].begin));
    if (!name || !SameName(*name, section)) continue;
    size_t j = i + 1;
    // A header of any name ends the section, even a second one with the same name.
    while (j < lines.size() &&
           !SectionName(text.substr(lines[j].begin, lines[j].contentEnd - lines[j].begin)))
      ++j;
    return SectionSpan{i, j};
  }
  return std::nullopt;
}

// For a "key=value" line, the key part (untrimmed) and the offset of '='.
std::optional<size_t> EqualsIn(std::string_view content) {
  size_t eq = content.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view key = Trim(content.substr(0, eq));
  // Rejects "=5", which has no key, and ";a=5" or "#a=5", which are comments, so a commented-out
  // setting is neither read nor overwritten.
  if (key.empty() || key.front() == ';' || key.front() == '#') return std::nullopt;
  return eq;
}

std::optional<size_t> FindKeyLine(std::string_view text, const std::vector<Line>& lines,
                                  SectionSpan span, std::string_view key) {
  for (size_t i = span.header + 1; i < span.end; ++i) {
    std::string_view content = text.substr(lines[i].begin, lines[i].contentEnd - lines[i].begin);
    auto eq = EqualsIn(content);
    if (eq && SameName(Trim(content.substr(0, *eq)), key)) return i;
  }
  return std::nullopt;
}

// The first line that has an ending decides for added lines, also in a file that mixes both kinds.
std::string_view FileLineEnding(std::string_view text, const std::vector<Line>& lines) {
  for (const Line& l : lines)
    if (l.end > l.contentEnd) return text.substr(l.contentEnd, l.end - l.contentEnd);
  return "\r\n";  // a new file gets the format's customary ending
}

}  // namespace

std::optional<std::string> IniLookup(std::string_view text, std::string_view section,
                                     std::string_view key) {
  auto lines = SplitLines(text);
  auto span = FindSection(text, lines, section);
  if (!span) return std::nullopt;
  auto at = FindKeyLine(text, lines, *span, key);
  if (!at) return std::nullopt;
  std::string_view content = text.substr(lines[*at].begin, lines[*at].contentEnd - lines[*at].begin);
  // EqualsIn cannot be empty here, since FindKeyLine accepted this line through it. The split is
  // at the first '=', so "a=b=c" gives "b=c".
  return std::string(Trim(content.substr(*EqualsIn(content) + 1)));
}

std::string IniWithValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value) {
  auto lines = SplitLines(text);
  std::string_view eol = FileLineEnding(text, lines);
  std::string out;
  out.reserve(text.size() + key.size() + value.size() + section.size() + 8);

  auto span = FindSection(text, lines, section);
  if (!span) {
    out.append(text);
    // Without this the new header would be glued to an unfinished last line and not be recognised.
    if (!text.empty() && text.back() != '\n') out.append(eol);
    out.append("[").append(section).append("]").append(eol);
    out.append(key).append("=").append(value).append(eol);
    return out;
  }
  if (auto at = FindKeyLine(text, lines, *span, key)) {
    const Line& l = lines[*at];
    std::string_view content = text.substr(l.begin, l.contentEnd - l.begin);
    size_t keyEnd = content.find('=');
    out.append(text.substr(0, l.begin));
    // Only the key's spelling is kept from the old content: " Key = old" set to 5 becomes "Key=5",
    // without the indent or the spaces around '='.
    out.append(Trim(content.substr(0, keyEnd))).append("=").append(value);
    out.append(text.substr(l.contentEnd));
    return out;
  }
  // Append after the last non-blank line of the section.
  size_t last = span->header;
  // Starts from the header, so an empty section gets the key right below it. Blank lines that
  // separate it from the next section stay after the new key.
  for (size_t i = span->header + 1; i < span->end; ++i)
    if (!Trim(text.substr(lines[i].begin, lines[i].contentEnd - lines[i].begin)).empty()) last = i;
  const Line& l = lines[last];
  out.append(text.substr(0, l.end));
  if (l.end == l.contentEnd) out.append(eol);  // the section ends the file without a newline
  out.append(key).append("=").append(value).append(eol);
  out.append(text.substr(l.end));
  return out;
}

std::optional<int> ParseIniInteger(std::string_view text) {
  std::string_view t = Trim(text);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  // Checking for digits first also rejects a second sign: from_chars accepts a minus itself and
  // would otherwise read "--5" as a number.
  for (char c : t)
    if (c < '0' || c > '9') return std::nullopt;
  long long magnitude = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude);
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  // The sign is applied in the wider type so that "-2147483648" passes, although its magnitude
  // does not fit an int. Digits too many for long long already failed in from_chars.
  long long v = negative ? -magnitude : magnitude;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace pagora
