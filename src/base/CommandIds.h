// Command ids of menus, keys, the mouse menu and internal requests. The
// numbers are the program's own and stay fixed: settings, scripts and the
// text window's menus refer to them.
#pragma once

namespace pagora::cmd {

// Main frame: accessible-mode keys and options.
inline constexpr int kScanRecogniseRead = 32912;   // F1
inline constexpr int kTogglePause = 32918;         // F2
inline constexpr int kCameraOrScanner = 32932;     // F3
inline constexpr int kOperatingMode = 32949;       // F6
inline constexpr int kSelectCamera = 32952;        // F7
inline constexpr int kCaptureDelay = 32950;        // F8
inline constexpr int kNextLanguage = 32954;        // F9
inline constexpr int kHelp = 32931;                // F11
inline constexpr int kShutDown = 32915;            // F12
inline constexpr int kAccessibleMode = 42808;      // Ctrl+Q
inline constexpr int kAutoOcr = 42804;
inline constexpr int kOcrOptions = 32300;
inline constexpr int kFirstLanguage = 32850;       // 32850..32860
inline constexpr int kLastLanguage = 32860;
inline constexpr int kDebugMode = 42813;
inline constexpr int kSuperResolution = 32962;
inline constexpr int kMp3OrText = 42702;
inline constexpr int kSaveToPlayer = 32923;
inline constexpr int kSaveTalkingBook = 32990;      // F5: the pages read, as a talking book
inline constexpr int kReadFromStart = 32710;
inline constexpr int kReadNextSentence = 32711;
inline constexpr int kReplayPage = 32914;
inline constexpr int kContrastEqualize = 32940;
inline constexpr int kContrastMaximize = 32948;
inline constexpr int kContrastMaximize2 = 32966;
inline constexpr int kSpellChecking = 32964;
inline constexpr int kNextVoice = 42700;
inline constexpr int kNextVolume = 42701;
inline constexpr int kShutdownWithExit = 42703;
inline constexpr int kMouseMenu = 42816;
inline constexpr int kClearTextWindow = 32921;
inline constexpr int kSearchProgram = 32963;

// Application.
inline constexpr int kOpen = 57601;        // Ctrl+O
inline constexpr int kPrintSetup = 57606;
inline constexpr int kPaste = 57637;       // Ctrl+V, Shift+Insert
inline constexpr int kSetScanner = 32820;
inline constexpr int kScanImage = 32821;
inline constexpr int kDocCam = 32824;
inline constexpr int kAbout = 57664;
inline constexpr int kTutorial = 32941;
inline constexpr int kHelpPage = 32942;
inline constexpr int kHomePage = 32943;
inline constexpr int kExit = 57665;

// Image document.
inline constexpr int kOcr = 32905;         // "[OCR]  "
inline constexpr int kNew = 57600;         // Ctrl+N runs recognition
inline constexpr int kFirstPage = 32781;
inline constexpr int kLastPage = 32782;
inline constexpr int kNextPage = 32783;
inline constexpr int kPreviousPage = 32784;
inline constexpr int kNextJpeg = 32956;
inline constexpr int kRotateLeft = 32787;
inline constexpr int kFlip = 32788;
inline constexpr int kRotateRight = 32789;
inline constexpr int kSave = 32870;
inline constexpr int kSaveAll = 32871;
inline constexpr int kCopy = 57634;        // Ctrl+C
inline constexpr int kCut = 57635;
inline constexpr int kPrint = 57607;       // Ctrl+P
inline constexpr int kPrintPreview = 57609;
inline constexpr int kScrollLeft = 32957;  // arrow keys
inline constexpr int kScrollRight = 32958;
inline constexpr int kScrollUp = 32959;
inline constexpr int kScrollDown = 32960;

// Image menu.
inline constexpr int kColors = 32839;
inline constexpr int kBrightness = 32772;
inline constexpr int kContrast = 32999;
inline constexpr int kInvert = 32804;
inline constexpr int kScale = 32780;
inline constexpr int kBinarize = 32916;
inline constexpr int kImageEqualize = 4008;
inline constexpr int kContrastStretch = 4009;
inline constexpr int kDeskew = 32906;
inline constexpr int kNoiseReduction = 32911;
inline constexpr int kSharpen = 32907;
inline constexpr int kNeuralWarp = 32823;
inline constexpr int kStraightenText = 32872;
inline constexpr int kThickenText = 32873;
inline constexpr int kMagnify2x = 32924;   // also keypad +

}  // namespace pagora::cmd
