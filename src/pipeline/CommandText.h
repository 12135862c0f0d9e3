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

}  // namespace pagora
