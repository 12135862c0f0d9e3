// What image documents and views need from the main window, and nothing
// more. The main frame implements it; tests implement it with a bare
// QMdiArea. Documents and views never include the frame's header.
#pragma once

#include <QString>

#include "base/Catalogue.h"

class QMdiArea;
class QWidget;

namespace pagora {

class CImdemoDoc;

// How a page should be recognised when the pipeline is asked to.
enum class RecognitionRequest {
  OcrCommand,      // "Next " / "Next JPEG " with AutoOCR: the "[OCR]" command on this document
  OpenedFile,      // a file just opened with AutoOCR: every page (multi-page) or the quick text (one page)
  Pasted,          // a pasted image with AutoOCR or in accessible mode
};

// Mouse events a view offers to the accessible-mode mouse menu first.
enum class MouseMenuEvent { LeftButton, RightButton, WheelUp, WheelDown };

class DocumentHost {
 public:
  virtual ~DocumentHost() = default;

  // Where document windows go (each document adds one QMdiSubWindow).
  virtual QMdiArea* mdiArea() = 0;

  // Owner of dialogs and message boxes (the main window).
  virtual QWidget* dialogParent() = 0;

  // The first pane of the status bar. An empty text clears it.
  virtual void setStatusText(const QString& text) = 0;

  // ShowProgress: the text of the current processing stage and the hatched
  // bar at PERCENT (0..100) in the first pane (see ProgressPane.h).
  virtual void showProgress(int percent) = 0;

  // A message box owned by the main window (information icon, OK button).
  virtual void messageBox(const QString& text) = 0;

  // Says MESSAGE in the user's language in accessible mode (beside a message
  // box a blind user cannot read); graphical mode says nothing.
  virtual void say(Message message) = 0;

  // Hands a document's page to the reading pipeline. The pipeline room
  // installs this; until then nothing is recognised. DOC stays valid for
  // the call only.
  virtual void requestRecognition(CImdemoDoc& doc, RecognitionRequest kind) {
    (void)doc;
    (void)kind;
  }

  // Offers a mouse event over a page view to the accessible-mode mouse
  // menu. True when the menu took it (accessible mode with `MOUSE` 1); the
  // view then does nothing else with it.
  virtual bool handleMouseMenu(MouseMenuEvent event) {
    (void)event;
    return false;
  }

  // Asks the frame to refresh menu enable/check states (after a page
  // change, a new window, a clipboard change).
  virtual void commandStatesChanged() {}
};

}  // namespace pagora
