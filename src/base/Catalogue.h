// Everything the program says or shows in the user's language, in one place.
//
// Each message is a table with one row per language bit (Language.h) and a
// fallback row. LocalText picks the row whose bit equals the language value
// exactly; any other value (0, 2, a sum of bits, a negative number) gets the
// fallback row, which is the English text unless the message says otherwise.
// An empty text is a real row: that language hears nothing for the message.
//
// Texts are stored as UTF-8. They all fit Windows-1252, the 8-bit form that
// the speech and file outputs widen byte by byte; ToWindows1252 gives it.
// Menus, dialogs and message boxes stay in English and are not in here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pagora {

enum class Message {
  // Spoken once when the program is first activated in accessible mode.
  Ready,

  // Ctrl+Q: the name of the mode just switched to.
  GraphicalMode,
  AccessibleMode,

  // F1: where the page is about to come from, before the capture starts.
  ReadFromScanner,
  ReadFromDocumentCamera,

  // F11: the list of function keys, read aloud after the help document opens.
  KeyboardCommandsHelp,

  // The spoken mouse-wheel menu of accessible mode: the description read when
  // the wheel lands on an item (see MouseMenuDescription for the item order).
  MouseMenuScanOcrAndRead,
  MouseMenuSaveToPlayer,
  MouseMenuSelectOperatingMode,
  MouseMenuSelectCaptureDelay,
  MouseMenuSelectLanguage,
  MouseMenuDebugMode,
  MouseMenuSuperResolution,
  MouseMenuCameraOrScanner,
  MouseMenuOutputFormat,
  MouseMenuReplayPage,
  MouseMenuReplaySentence,
  MouseMenuHelp,
  MouseMenuShutdown,

  // F3 (and mouse item 7): the page source just selected.
  DocumentCamera,
  TwainScanner,

  // F6 (and mouse item 2): the operating mode just selected. Only the
  // straighten text is translated; the other three sound the same everywhere.
  StandardModeOn,
  StraightenColumnsOn,
  NeuralWarpOn,
  TurboModeOn,

  // F7, and the camera selection of the camera options: a format with one %d,
  // the camera number counted from 1 (use SelectCameraText).
  SelectCamera,

  // The camera preview (F1, "[DocCam]  ") found no camera, or lost it.
  PleasePlugInCamera,

  // F8 (and mouse item 3): follows the new capture delay in seconds
  // (use CaptureDelayText).
  SecondsSuffix,

  // Debug mode switched by mouse item 5.
  DebugModeOn,
  DebugModeOff,

  // Super resolution (or the scanner's resolution enhancement) switched by
  // mouse item 6.
  SuperResolutionOn,
  SuperResolutionOff,

  // The shut-down option: whether F12 also powers the computer off.
  ExitAndShutDownComputer,
  ExitApplicationOnly,

  // The mouse menu switched on or off.
  MouseOn,
  MouseOff,

  // The contrast-equalize option of camera pages switched.
  ContrastEqualizeOn,
  ContrastEqualizeOff,

  // The contrast-maximize option switched by its first command; a language
  // value outside the eleven says nothing (empty fallback).
  ContrastMaximizeOn,
  ContrastMaximizeOff,

  // The same option switched by its second command, worded as a state.
  ContrastMaximizeIsOn,
  ContrastMaximizeIsOff,

  // The spell-checking option switched.
  SpellCheckingOn,
  SpellCheckingOff,

  // Mouse item 8: the player output format just selected (the same in every
  // language, each with two line feeds after it).
  Mp3Mode,
  TextMode,

  // The next-voice command (the same in every language, two line feeds after).
  MicrosoftSpeechVoice,

  // The orientation search found no text on a camera or scanner page
  // (accessible mode; graphical mode shows a message box instead).
  NoTextFound,

  // Page-edge warnings: text touches these borders of the camera page, so the
  // page may be cut off. Spoken after column straightening and, in debug mode,
  // after each camera page (see EdgeWarning for the edge mask).
  TopMayBeClipped,  // kept in the warning slot but not spoken
  LeftSideMayBeClipped,
  TopAndLeftMayBeClipped,
  RightSideMayBeClipped,
  RightAndTopMayBeClipped,
  LeftAndRightMayBeClipped,
  TopLeftAndRightMayBeClipped,
  BottomMayBeClipped,
  BottomAndTopMayBeClipped,
  LeftAndBottomMayBeClipped,
  TopLeftAndBottomMayBeClipped,
  RightAndBottomMayBeClipped,
  LeftRightAndBottomMayBeClipped,
  AllSidesMayBeClipped,

  // Debug mode: the median grey level of a camera page, a format with one %d
  // (use LightLevelText). Its fallback differs from the English row.
  LightLevel,

  // The camera preview finds no camera (accessible mode).
  PlugInCamera,

  // F2 and the right mouse button: cue words around a paused reading.
  Pause,
  Continue,

  // Replay-page command: said before the page is read again from the top.
  ReplayPage,

  // Saving the reading as an MP3 file on the player: before the page is
  // spoken into the sound file, before the encoder starts, and when the file
  // is complete.
  SavingTextToPlayer,
  EncodingMp3PleaseWait,
  Mp3EncodingFinished,

  // Save to player with no player or flash drive found.
  PlayerNotPluggedIn,

  // Save to player in text mode, after the text file is written (the same in
  // every language, a line feed after it).
  TextSaved,

  // A file that cannot be opened, said in accessible mode beside the message
  // box (acquire's FileFaultMessage picks one for the kit's failure code).
  FileCannotBeRead,
  FileIsEmpty,
  FileIsNotAnImage,
  FileIsDamaged,
  ImageIsTooLarge,
  PdfNeedsPassword,
  PdfHasNoPages,
  // The MP3 export ended without a usable file: the encoder stopped without
  // making it, made it empty, failed, or could not be found or started.
  Mp3EncodingFailed,
  // The finished file could not be written to the player (full, removed,
  // write-protected).
  PlayerSaveFailed,
  // After a save to the player, once the data is on it.
  PlayerMayBeUnplugged,
  // Saving a whole reading as a talking book: before and after.
  SavingTalkingBook,
  TalkingBookSaved,
  // The scanner: why a scan ended without its page (shown in graphical mode,
  // spoken in accessible mode). NoScannerFound also when the remembered
  // scanner is not there; ScannerStoppedSending when the device sent nothing
  // for ten seconds and was given up; ScannerPageIncomplete when the page
  // ended before all its lines came.
  NoScannerFound,
  ScannerJammed,
  ScannerNoDocuments,
  ScannerCoverOpen,
  ScannerDeviceBusy,
  ScannerIoError,
  ScannerInvalid,
  ScannerPageIncomplete,
  ScannerStoppedSending,
  ScannerAccessDenied,
  ScannerNoMemory,
  ScannerUnsupported,
  ScannerFailed,

  Count  // not a message: the number of messages
};

inline constexpr int kMessageCount = static_cast<int>(Message::Count);

// How completely a message is translated.
enum class Coverage {
  AllLanguages,         // a row of its own for each of the eleven bits
  SameInEveryLanguage,  // one text for everyone: every language gets the fallback
  FallbackWhereMissing  // some bits have rows; the others get the fallback
};

// The text of MESSAGE for LANGUAGE (a value of the `Language` setting), UTF-8.
// Exactly one of the eleven bits picks that language's row; every other value
// gives the fallback row. A message outside the enumeration gives "".
// The result may be empty: then nothing is to be said.
std::string LocalText(Message message, int language);

// The fallback row of MESSAGE (what a language without a row of its own gets).
std::string FallbackText(Message message);

// Whether LANGUAGE has a row of its own for MESSAGE (false for any value that
// is not one of the eleven bits, and for bits that take the fallback).
bool HasOwnRow(Message message, int language);

Coverage MessageCoverage(Message message);

// --- Indexed tables -------------------------------------------------------

// The mouse menu has 13 items, 0..12, in wheel order.
inline constexpr int kMouseMenuItemCount = 13;

// The description of mouse-menu ITEM; nothing for an item outside 0..12.
std::optional<Message> MouseMenuDescription(int item);

// The longest a mouse-menu description may be, in Windows-1252 bytes.
inline constexpr std::size_t kMouseMenuDescriptionMaxBytes = 179;

// The F6 operating modes in press order: 0 standard, 1 straighten columns,
// 2 Neural Warp, 3 turbo. Nothing for any other index.
std::optional<Message> OperatingModeName(int mode);

// The page-edge warning for an edge MASK (1 top, 2 left, 4 right, 8 bottom).
// Nothing for mask 0, for 13 (top, right and bottom: there is no text) and
// for values outside 0..15.
std::optional<Message> EdgeWarning(int mask);

// The page source named by a `TWUVC` value: 1 is the scanner, any other value
// the document camera. CaptureSourceName is the F3 confirmation,
// ReadFromSourcePrompt the F1 announcement.
Message CaptureSourceName(int twuvc);
Message ReadFromSourcePrompt(int twuvc);

// --- Texts with a number ----------------------------------------------------

// "select camera 2" and its translations; CAMERA_NUMBER counts from 1.
std::string SelectCameraText(int cameraNumber, int language);

// "10 seconds" and its translations: the number followed by the suffix.
std::string CaptureDelayText(int seconds, int language);

// "light level is 200" in English, "low light level 200" as the fallback.
std::string LightLevelText(int level, int language);

// --- The 8-bit form ----------------------------------------------------------

// UTF8 converted to Windows-1252, one byte per character. Nothing when UTF8
// is not well-formed UTF-8 or holds a character that code page lacks
// (including the C1 controls U+0080..U+009F, which it does not define).
std::optional<std::string> ToWindows1252(std::string_view utf8);

}  // namespace pagora
