// libFuzzer target for the settings reader: whatever bytes arrive are taken
// as the text of pagora.ini. The pure parser, the value parser, the one-key
// editor and the store reading the same bytes from a file must agree; any
// crash, hang, leak or disagreement (abort) is a finding.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/IniText.h"
#include "base/Settings.h"

namespace {

std::filesystem::path gFile;

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "settings reader: %s\n", what);
    std::abort();
  }
}

// What the store must read for KEY: the parsed value, else the default.
int Expected(std::string_view text, std::string_view key, int defaultValue) {
  auto raw = pagora::IniLookup(text, "Pagora", key);
  if (!raw) return defaultValue;
  return pagora::ParseIniInteger(*raw).value_or(defaultValue);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/pagora-fuzz-settings-XXXXXX";
  if (!::mkdtemp(tmpl)) std::abort();
  gFile = std::filesystem::path(tmpl) / "pagora.ini";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto keys = pagora::SettingKeys();

  // A value that parses prints back as the same number.
  if (auto v = pagora::ParseIniInteger(text))
    Require(pagora::ParseIniInteger(std::to_string(*v)) == v, "value does not survive printing");

  // Writing one key (chosen by the input) gives that key the new value and
  // leaves every other key's value as it was.
  const pagora::SettingKey& changed = keys[size % keys.size()];
  const std::string updated = pagora::IniWithValue(text, "Pagora", changed.name, "-123");
  Require(pagora::IniLookup(updated, "Pagora", changed.name) == std::optional<std::string>("-123"),
          "the written key does not read back");
  for (const pagora::SettingKey& key : keys) {
    if (&key == &changed) continue;
    const auto before = pagora::IniLookup(text, "Pagora", key.name);
    if (before) {
      Require(before->find('\n') == std::string::npos, "a value spans lines");
      (void)pagora::ParseIniInteger(*before);
    }
    Require(pagora::IniLookup(updated, "Pagora", key.name) == before, "writing one key changed another");
  }

  // The store reads the same bytes from a file and sees the same values.
  if (FILE* f = std::fopen(gFile.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    Require(pagora::ReadSetting(gFile, changed.name, 77) == Expected(text, changed.name, 77),
            "the store reads another value than the parser");
    pagora::SettingsRecord record;
    pagora::LoadSettings(record, gFile);
    Require(record.VOL == Expected(text, "VOL", 0), "the start-up read differs from the parser");
  }
  return 0;
}
