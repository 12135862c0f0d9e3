// Opening image files: the Open command with its statistics dialog, dropped
// files, the help document, paste, and the state they share (PDF raster
// resolution, last folder and file for "Next JPEG ").
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <ostream>
#include <string>

namespace pagora {

class DocumentHost;
class CImdemoDoc;

// PDF raster resolution in dots per inch: 240 (start) or 72. Set by the
// open dialog's "240 DPI"/"72 DPI" pair, holds for every later open.
int PdfRasterDpi();
void SetPdfRasterDpi(int dpi);

// Last folder and bare file name of a successful Open (or "Next JPEG ").
QString LastFolder();
QString LastFileName();
void SetLastFile(const QString& folder, const QString& fileName);

// The Open command (57601): dialog, test-load, open as a document, remember
// folder and name, write "Settings"/"FilePath" to the program's profile,
// status "Ready". Returns the new document or null.
CImdemoDoc* OnFileOpen(DocumentHost& host);

// The second half of the Open command, after the user picked PATH: the
// test-load and what follows. Split out so that tests and scripts can run it
// without the dialog.
CImdemoDoc* OpenChosenFile(DocumentHost& host, const QString& path);

// Files dropped on the main window: each opened as a document, without the
// test-load and without touching the remembered folder.
void OpenDroppedFiles(DocumentHost& host, const QStringList& paths);

// The help document of LANGUAGE (a language bit), looked up in FOLDER
// (default: the program's help folder, see FindDataPath) first, then in the
// current folder; opened at depth 24 and 240 dpi as a document captioned
// "Help", maximised. Null when it cannot be opened (the kit's error box is
// shown).
CImdemoDoc* OpenHelpDocument(DocumentHost& host, int language);
CImdemoDoc* OpenHelpDocument(DocumentHost& host, int language, const std::filesystem::path& folder);

// Paste (57637): a new "Pasted Image" document from the clipboard. 32-bit
// images are reduced to 255 colours and raised back to 24 bits. With
// `AutoOCR` 1 or in accessible mode the page goes to the host's
// requestRecognition (Pasted). Null when the clipboard holds no image.
CImdemoDoc* OnPaste(DocumentHost& host);
// Enabled when the clipboard holds a bitmap or an SVG picture.
bool CanPaste();

// Installs the kit's save prompts (file dialog, replace question) owned by
// the host's main window; once per run.
void EnsureSavePrompts(DocumentHost& host);

// Print Setup (57606): the page setup of the printer all views print to.
void OnPrintSetup(DocumentHost& host);

// `pagora info FILE [--dpi 240|72]`: one line per page on OUT, exactly
// "page N/M: W x H, B bit, R dpi" (R = horizontal resolution in dots per
// inch, rounded; 0 when the file has none). A file that cannot be opened
// prints "FILE: FAULT" on ERR. Returns the exit code
// (0, or 1 on failure).
int RunInfoCommand(const std::string& path, int dpi, std::ostream& out, std::ostream& err);

}  // namespace pagora
