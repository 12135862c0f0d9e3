/*
 * Prints or changes the integer settings kept in the settings file, as the `pagora settings`
 * command. The arguments are sifted from general to particular: help, unknown options, `--path`,
 * too many words, then the key, and last the value. Reading goes through a SettingsRecord filled
 * from the file, while a change is handed to WriteSetting as a single key and number. Wrong
 * arguments return 2, trouble with the file returns 1.
 */
#include <cstdio>
#include <string>

#include "base/IniText.h"
#include "base/Settings.h"
#include "cli/CommandLine.h"
#include "cli/CommandText.h"

namespace pagora {
namespace {

void Help() {
  std::printf(
      "Usage: pagora settings [KEY [VALUE]]\n"
      "       pagora settings --path\n"
      "Without KEY: every setting of pagora.ini as KEY=VALUE (absent keys with their default).\n"
      "With KEY: that setting's value; with KEY VALUE: sets it (a whole number) in pagora.ini.\n"
      "Case does not matter in KEY.\n\n"
      "Options:\n"
      "  --path      show where the settings file is\n"
      "  -h, --help  show this help\n\n"
      "%s",
      kExitStatusHelp);
}

}  // namespace

int RunSettingsCommand(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    Help();
    return 0;
  }
  // A word with a leading dash passes when it parses as an integer, so `KEY -5` reaches the value
  // check below; a lone "-" passes as well and is then judged as a key or value.
  for (const std::string& a : args)
    if (a.size() > 1 && a[0] == '-' && a != "--path" && !ParseIniInteger(a)) {
      std::fprintf(stderr, "pagora settings: unknown option '%s' (pagora settings --help)\n", a.c_str());
      return 2;
    }
  const auto file = SettingsFilePath();
  if (file.empty()) {
    std::fprintf(stderr, "pagora settings: %s\n", SettingsFileProblem(file).c_str());
    return 1;
  }
  // Answered before the file itself is checked further down, so the place can be shown even when
  // that check would refuse the file.
  if (args.size() == 1 && args[0] == "--path") {
    std::printf("%s\n", file.c_str());
    return 0;
  }
  if (args.size() > 2) {
    std::fprintf(stderr, "pagora settings: too many arguments (usage: pagora settings [KEY [VALUE]])\n");
    return 2;
  }

  if (std::string why = SettingsFileProblem(file); !why.empty()) {
    std::fprintf(stderr, "pagora settings: %s\n", why.c_str());
    return 1;
  }
  SettingsRecord record;
  LoadSettings(record, file);
  if (args.empty()) {
    for (const SettingKey& key : SettingKeys())
      std::printf("%s=%d\n", key.name, RecordValue(record, key));
    return 0;
  }

  const SettingKey* key = FindSettingKey(args[0]);
  if (!key) {
    std::fprintf(stderr, "pagora settings: unknown key '%s' (pagora settings lists them)\n",
                 args[0].c_str());
    return 2;
  }
  if (args.size() == 1) {
    std::printf("%d\n", RecordValue(record, *key));
    return 0;
  }

  auto value = ParseIniInteger(args[1]);
  if (!value) {
    std::fprintf(stderr, "pagora settings: '%s' is not an integer; %s takes a whole number\n",
                 args[1].c_str(), key->name);
    return 2;
  }
  // The name from the key table is written, not the user's spelling, so a key typed in another
  // case does not put its own spelling in the file.
  if (std::string why; !WriteSetting(file, key->name, *value, &why)) {
    std::fprintf(stderr, "pagora settings: could not write %s: %s\n", file.c_str(), why.c_str());
    return 1;
  }
  return 0;
}

}  // namespace pagora
