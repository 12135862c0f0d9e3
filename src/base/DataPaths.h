// Where the program's own files are at run time: trained data, K-OCR data,
// cue sounds, help documents and the editor component. Every lookup of them
// goes through FindDataPath so that an installed program, a program folder
// copied as a whole and a program run from its build folder all find them.
#pragma once

#include <filesystem>

namespace pagora {

enum class DataItem {
  Tessdata,         // folder of the legacy+LSTM trained data
  KocrData,         // folder of the K-OCR data files "tix1" ...
  Sounds,           // folder of "tick.wav", "shutter.wav", ...
  HelpDocuments,    // folder of "pagorahelp.pdf", ...
  EditorComponent,  // folder of "pagora-editor.so"
  DewarpProgram,    // folder of the dewarp program "pagora-dewarp"
};

// The folder of the running program file (from /proc/self/exe); empty when
// the system does not tell.
std::filesystem::path ProgramFileFolder();

// The folder holding ITEM for the running program (see FindDataPathFrom).
std::filesystem::path FindDataPath(DataItem item);

// The folder holding ITEM for a program file in PROGRAM_FOLDER, the first
// of these that holds it:
//   1. beside the program (a program folder kept together, as in the build);
//   2. the installed place relative to the program, e.g. <prefix>/bin/pagora
//      finds <prefix>/share/pagora/tessdata and <prefix>/lib/pagora;
//   3. the build tree's place, only when the program lies inside BUILD_TREE
//      (the build folder this program was compiled in; empty: never).
// When none holds it: the build tree's place for a program run from the
// build folder, else the installed place, so a message names where the
// files belong.
std::filesystem::path FindDataPathFrom(DataItem item, const std::filesystem::path& programFolder,
                                       const std::filesystem::path& buildTree);

}  // namespace pagora
