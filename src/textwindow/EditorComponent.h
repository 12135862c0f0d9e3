// The contract between the program and its editor component: the names of
// the entry points the program looks up in the loaded library, their types,
// and the confirmation value a successful window creation reports.
//
// The component is a shared library loaded at run time from beside the
// program, so a missing or foreign library is found when it is loaded, not
// at link time. Entry points are plain C functions; every one must be called
// on the GUI thread except TerInsertText, which may be called from any
// thread (the component passes the text to the GUI thread itself).
#pragma once

#include <cstddef>

extern "C" {

// Geometry of the text window in screen coordinates.
typedef void (*TerScreenCallback)(int x, int y, int width, int height);
typedef void (*TerExitCallback)(void);

// Present in the right component; never called.
typedef int (*TerVerifyFn)(void);
// Creates the text window (once). PARENT is the main window (a QWidget*).
// STYLE and RESERVED are ignored. LANGUAGE_BIT chooses the spelling
// dictionary. *STATUS receives kTerConfirmation on success. Returns the window
// handle, or null.
typedef void* (*TerCreateWindowAltFn)(int x, int y, int width, int height, int style, void* parent,
                                      int reserved, int languageBit, unsigned char* status);
// Inserts zero-terminated ISO 8859-1 TEXT at the cursor (LINE and COLUMN -1)
// or at the given line and column. Returns 1, or 0 for a null window or text.
typedef int (*TerInsertTextFn)(void* window, const char* text, long line, int column, int repaint);
// Replaces the whole text by the ISO 8859-1 text in BLOCK (BLOCK_SIZE bytes,
// up to the first zero byte; CR LF and LF end a line, so "\r\n" is one empty
// line) and sets the window title to TITLE when it is not null.
typedef int (*SetTerBufferFn)(void* window, const char* block, std::size_t blockSize,
                              int repaint, const char* title, int resetUndo);
// Switches the spelling dictionary to the language of LANGUAGE_BIT. Returns 1
// when a dictionary is in use, 0 when the language has none (nothing is
// marked then).
typedef int (*TerSwitchDictFn)(int languageBit);
// Registers the callback the window calls after it was resized.
typedef void (*TerSetImgScrnSzCallFn)(TerScreenCallback callback);
// Registers the callback the window calls after it was moved, and when the
// user asks for an MP3 of the text (TerGetTxtStr then gives that text).
typedef void (*TerSetImgScrnLocCallFn)(TerScreenCallback callback);
// Registers the callback for ending the program from the text window (both
// arguments name it; the second is called if the first is null).
typedef void (*TerSetImgExitCallFn)(TerExitCallback callback, TerExitCallback again);
// Hands out the text the user asked an MP3 of (UTF-8, zero-terminated) and
// returns 1; returns 0 and leaves *TEXT null when no such request is
// pending. The text stays valid until TerFreeTxtStr.
typedef int (*TerGetTxtStrFn)(char** text);
typedef void (*TerFreeTxtStrFn)(void);

// The reading view (large print, the reader's colours, the spoken word
// marked). COLOURS: 0 system colours, 1 white on black, 2 yellow on black,
// 3 black on yellow.
typedef void (*TerReadingViewCallback)(int on, int points, int colours);
// Sets the reading view as the program remembers it (GUI thread). Returns 1,
// or 0 for a null window.
typedef int (*TerSetReadingViewFn)(void* window, int on, int points, int colours);
// Registers the callback the window calls when the user turns the view on
// or off or changes its size or colours.
typedef void (*TerSetReadingViewCallFn)(TerReadingViewCallback callback);

// The user asked for the text as a talking book: the window's text (UTF-8,
// zero-terminated, valid during the call), pages separated by form feeds.
// Called on the GUI thread.
typedef void (*TerBookCallback)(const char* text);
// Registers it; without one the request does nothing.
typedef void (*TerSetBookCallFn)(TerBookCallback callback);
// A reading began; PAGE is the zero-terminated ISO 8859-1 page text it is a
// part of, or null when it is not of the page. Any thread.
typedef int (*TerReadingStartFn)(void* window, const char* page);
// The word at OFFSET, LENGTH characters, of that page is being spoken. Any
// thread.
typedef int (*TerReadingWordFn)(void* window, long offset, long length);
}

namespace pagora {

// What TerCreateWindowAlt writes into the status byte on success.
inline constexpr unsigned char kTerConfirmation = 0xA7;

// File name of the component beside the program.
inline constexpr const char* kEditorComponentFile = "pagora-editor.so";

}  // namespace pagora
