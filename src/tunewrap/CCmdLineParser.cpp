/*
 * Collects the options in command-line order and looks them up by a linear search, so the first of
 * two equal letters wins.
 */
#include "tunewrap/CCmdLineParser.h"

#include <cctype>

namespace tunewrap {

CCmdLineParser::CCmdLineParser(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    // Three characters suffice: "/i:" is an option with an empty value.
    if (argument.size() >= 3 && argument[0] == '/' && argument[2] == ':' &&
        std::isalpha(static_cast<unsigned char>(argument[1])))
      options_.emplace_back(argument[1], argument.substr(3));
  }
}

std::optional<std::string> CCmdLineParser::Value(char letter) const {
  for (const auto& [optionLetter, value] : options_)
    if (optionLetter == letter) return value;
  return std::nullopt;
}

std::string OutputBaseName(const std::string& outputPath) {
  const std::size_t nameStart = outputPath.find_last_of('/');
  const std::size_t dot = outputPath.find_last_of('.');
  // In "/music/vol.2/song" the last dot is at 10 and the last slash at 12, so nothing is cut.
  if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart))
    return outputPath;
  return outputPath.substr(0, dot);
}

}  // namespace tunewrap
