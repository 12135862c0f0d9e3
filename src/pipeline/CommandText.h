// Texts the command-line front ends share: page text for the terminal and
// the imaging kit's reason for a failure.
#pragma once

#include <string>
#include <string_view>

namespace pagora {

// ISO 8859-1 bytes (the recognised text, the quick recogniser's text) as
// UTF-8 for a terminal or a file.
std::string Latin1ToUtf8(std::string_view latin1);

// "what" followed by the kit's last error text in brackets, when it has one.
std::string KitFailure(const std::string& what);

}  // namespace pagora
