// Reading and editing the text of a private-profile (INI) file.
//
// Pure functions over the file's bytes, so that the settings store can read a
// file, change one key and write the result back without touching any other
// byte: unknown keys, other sections, comments, blank lines and the file's own
// line endings (LF or CRLF) all survive.
//
// Rules:
//  - A section header is a line whose trimmed text is "[name]"; names and keys
//    are compared without regard to ASCII case.
//  - Only the first section with a given name is used.
//  - Within it, the first line "key=value" (spaces around either side
//    allowed) whose key matches wins; later duplicates are ignored.
//  - Lines are split on LF; a CR before the LF belongs to the line ending.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pagora {

// The raw value text of KEY in SECTION (trimmed), or nothing when the section
// or the key is absent.
std::optional<std::string> IniLookup(std::string_view text, std::string_view section,
                                     std::string_view key);

// TEXT with KEY in SECTION set to VALUE. The key's first line is rewritten in
// place (its own spelling of the key and its line ending kept); a missing key
// is appended after the section's last non-blank line; a missing section is
// appended at the end of the file. Every other byte is kept.
std::string IniWithValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value);

// An integer setting value: optional spaces, an optional sign and decimal
// digits only, inside the int range. "+5" gives 5, "007" gives 7; "12abc",
// "", "0x10" and "99999999999" give nothing (the caller uses its default).
std::optional<int> ParseIniInteger(std::string_view text);

}  // namespace pagora
