/*
 * Loads the scanner choice from a small ini file and stores a new device name in it. Reading
 * checks the file's kind and size, then hands its text to the parser, which looks up the two
 * single values by name and walks the lines itself for the options. Writing takes the text as it
 * stands, changes one value and replaces the file. Nothing is kept between calls.
 */
#include "acquire/scanner/ScannerSettings.h"

#include <sys/stat.h>

#include <cctype>

#include <fstream>
#include <iterator>
#include <system_error>

#include "base/IniText.h"
#include "base/SafeOutputFile.h"
#include "base/Settings.h"

namespace pagora::scanner {
namespace {

constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;

// The carriage return goes only at the back, so files with CRLF line ends parse like the others.
// The result points into the caller's text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // tolower is undefined for negative char values, hence the casts.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::filesystem::path ScannerSettingsPath() {
  const std::filesystem::path ini = SettingsFilePath();
  if (ini.empty()) return {};
  return ini.parent_path() / "scanner.ini";
}

ScannerChoice ParseScannerSettings(std::string_view text) {
  ScannerChoice c;
  if (auto v = IniLookup(text, "Scanner", "Device")) c.device = *v;
  if (auto v = IniLookup(text, "Scanner", "Source")) c.source = *v;
  bool inOptions = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    // A line that passes both tests has at least two characters, so size() - 2 cannot wrap; "[]"
    // gives an empty section name.
    if (line.front() == '[' && line.back() == ']') {
      inOptions = SameWord(Trim(line.substr(1, line.size() - 2)), "Options");
      continue;
    }
    // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c".
    const std::size_t eq = line.find('=');
    if (!inOptions || eq == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, eq));
    if (!key.empty()) c.options.emplace_back(std::string(key), std::string(Trim(line.substr(eq + 1))));
  }
  return c;
}

ScannerChoice ReadScannerSettings(const std::filesystem::path& file) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link counts as no regular file and gives the empty
  // choice.
  if (file.empty() || ::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      std::uintmax_t(st.st_size) > kMaxFileBytes)
    return {};
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  return ParseScannerSettings(text);
}

bool WriteScannerDevice(const std::filesystem::path& file, const std::string& name, std::string* why) {
  auto fail = [why](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  if (file.empty()) return fail("there is no home folder to keep the scanner's name in");
  // A line break would end the Device line early and make the rest of the name a line of its own.
  if (name.find_first_of("\r\n") != std::string::npos) return fail("a scanner name cannot hold a line break");
  std::string text;
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || std::uintmax_t(st.st_size) > kMaxFileBytes)
      return fail(file.string() + " is not a settings file");
    std::ifstream in(file, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The settings folder is closed to others (pagora.ini is refused in any
  // other), so a missing one is made that way.
  std::error_code ec;
  // An existing settings folder makes mkdir fail and keeps its permissions.
  std::filesystem::create_directories(file.parent_path().parent_path(), ec);
  ::mkdir(file.parent_path().c_str(), 0700);
  const std::string updated = IniWithValue(text, "Scanner", "Device", name);
  SafeOutputFile out;
  if (!out.Open(file.string()) || !out.Write(updated.data(), updated.size()) || !out.Commit())
    return fail(out.Error());
  return true;
}

}  // namespace pagora::scanner
