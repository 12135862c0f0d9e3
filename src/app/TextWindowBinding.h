// The program's side of the text window: loads the editor component from
// beside the program, looks up its entry points by name, answers its
// callbacks, and hands recognised text over to it.
//
// The component is loaded once and never unloaded. Everything here except
// ShowRecognisedText runs on the GUI thread; ShowRecognisedText may be called
// from a recognition thread (the component queues the insert for the GUI).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

namespace pagora {

// What the binding asks of the main window. Members may be empty.
struct TextWindowShell {
  // Put the main window at X, Y with WIDTH x HEIGHT, show and activate it
  // (the text window's callbacks place it directly to the left).
  std::function<void(int x, int y, int width, int height)> placeMainWindow;
  // Give the main window the focus and bring it to the top. May be called
  // from a recognition thread.
  std::function<void()> activateMainWindow;
  // The user asked for an MP3 of the text window's text; the text is in the
  // recognised text buffer and the request flag is set.
  std::function<void()> startMp3Export;
  // The user ended the program from the text window.
  std::function<void()> exitProgram;
  // Whether the program is ending (then the main window is left alone).
  std::function<bool()> exiting;
};

void SetTextWindowShell(TextWindowShell shell);

enum class EditorLoadResult { Loaded, LibraryMissing, NotTheEditor };

struct EditorLoad {
  EditorLoadResult result = EditorLoadResult::LibraryMissing;
  // The message box text for a failure ("Unable to Load Editor DLL error -
  // %d" with the system error, or "Error Loading Editor"); empty on success.
  std::string message;
};

// Loads the component FOLDER/pagora-editor.so (FOLDER: where FindDataPath finds it),
// looks up "TerVerify" and the entry points, and registers the size,
// location and exit callbacks. Once loaded, later calls return at once; a
// failed load is tried again by the next call. On failure the caller shows
// the message (caption "Error") and ends the program.
EditorLoad LoadTextWindowComponent(const std::filesystem::path& folder);

// Creates the text window once (later calls only report whether it exists).
// PARENT is the main window (a QWidget*). Returns an empty string on
// success, else the message to show ("Sorry! Invalid Component"); there is
// no text window then.
std::string CreateTextWindow(int x, int y, int width, int height, void* parent, int languageBit);
bool HasTextWindow();
// The component's window (a QWidget*), or null.
void* TextWindowHandle();

// Graphical mode's text hand-over: applies the recognised-text replacements
// ("~", "^", ";;", left quote, em dash) to TEXT, inserts it at the cursor of
// the text window and, unless the program is ending, activates the main
// window. Does nothing without a text window. Returns the text inserted.
std::string ShowRecognisedText(std::string text);

// Command 32921: the window's whole text becomes one empty line.
bool ClearTextWindow();

// The spelling dictionary follows LANGUAGE_BIT. False when the language has
// no dictionary or there is no window.
bool SwitchTextWindowDictionary(int languageBit);

// Set when the text window asked for an MP3 of its text (read and cleared by
// the MP3 export).
std::atomic<int>& TextWindowRequestFlag();

// The component's callbacks, exposed for tests: what the component calls.
void TextWindowSizeCallback(int x, int y, int width, int height);
void TextWindowLocationCallback(int x, int y, int width, int height);
void TextWindowExitCallback();

// Forget the first-call flags (tests).
void ResetTextWindowFirstCalls();

}  // namespace pagora
