// Spelling dictionaries of the eleven languages: Hunspell dictionaries for
// ten of them, libvoikko for Finnish (there is no Finnish Hunspell
// dictionary). Words are given as QString and converted to the dictionary's
// own encoding (the Norwegian one is ISO 8859-1).
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace pagora {

class SpellDictionary {
 public:
  virtual ~SpellDictionary() = default;
  // True when WORD is spelt right, or cannot be written in the dictionary's
  // encoding (such a word is not marked).
  virtual bool Check(const QString& word) const = 0;
  // The dictionary's name ("en_US", "voikko fi").
  virtual QString Name() const = 0;
};

// Folders searched for Hunspell dictionaries, in order: $DICPATH (a
// colon-separated list), $XDG_DATA_HOME/hunspell, then "hunspell" in every
// folder of $XDG_DATA_DIRS (by the XDG default /usr/local/share:/usr/share).
QStringList HunspellSearchFolders();

// The dictionary of LANGUAGE_BIT, or null when the bit is not one of the
// eleven languages or no dictionary of it is installed.
std::unique_ptr<SpellDictionary> OpenSpellDictionary(int languageBit);

}  // namespace pagora
