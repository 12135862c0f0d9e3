// `pagora speak TEXT [--language L] [--wav OUT]`: the speech synthesiser from
// the command line, for trying a voice or making a spoken file.
#pragma once

#include <string>
#include <vector>

namespace pagora {


// ARGS are the words after `pagora speak`. The words of TEXT (UTF-8; several
// words are joined by spaces; "--" ends the options so that a text may start
// with "-") are spoken with the voice of L (the `Language` setting when not
// given), the volume of `VOL` and the rate of `RATE` from pagora.ini, and the
// call returns when the speech has been played. With --wav the speech is
// written to the WAV file OUT (48 kHz 16-bit stereo) instead; OUT is only
// replaced once the whole file is written.
// Exit status: 0 when spoken or written; 1 when there is no audio server
// (without --wav), the synthesiser or the voice is missing, or the file
// cannot be written (the reason on stderr); 2 for bad arguments.
int RunSpeakCommand(const std::vector<std::string>& args);

}  // namespace pagora
