// Texts the command-line front ends share: page text for the terminal and
// the imaging kit's reason for a failure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pagora {

// ISO 8859-1 bytes (the recognised text, the quick recogniser's text) as
// UTF-8 for a terminal or a file.
std::string Latin1ToUtf8(std::string_view latin1);

// "what" followed by the kit's last error text in brackets, when it has one.
std::string KitFailure(const std::string& what);

// The language named by the value after "--language" at args[i]; i moves
// onto the value. 0, with the reason in why, when the value is missing or
// names no language of the program.
int TakeLanguageValue(const std::vector<std::string>& args, size_t& i, std::string& why);

// True when ARGS ask for the command's help ("--help" or "-h" before any
// "--"): the help then wins over everything else on the line.
bool WantsHelp(const std::vector<std::string>& args);

// The exit statuses every command keeps, as the help texts end: 0 done,
// 1 a file or device failed, 2 wrong use. The filter command adds its 3.
extern const char* const kExitStatusHelp;

// The language values --language takes, for the help texts.
extern const char* const kLanguageOptionHelp;

}  // namespace pagora
