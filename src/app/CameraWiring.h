// Gives the main frame its document camera: one CCameraDS for the program,
// the preview dialog for "[DocCam]  " and for the reading key (auto-capture),
// the real camera count for F7, and the hand-off of each still to the
// reading pipeline's page-ready entry.
#pragma once

#include <QPointer>

#include "app/CDocCamPreviewDlg.h"
#include <functional>
#include <memory>

namespace pagora {

class CMainFrame;
class SpeechWiring;
class ReadingPipeline;
class CDocCamPreviewDlg;
namespace camera {
class CCameraDS;
}

class CameraWiring {
 public:
  // FRAME, SPEECH (may be null) and PIPELINE must outlive this object.
  CameraWiring(CMainFrame& frame, SpeechWiring* speech, ReadingPipeline& pipeline);
  ~CameraWiring();

  camera::CCameraDS& camera() { return *camera_; }
  // The open preview dialog, or null.
  CDocCamPreviewDlg* preview() const { return preview_; }
  // Opens the preview (AUTOCAPTURE: the reading key's request).
  void OpenPreview(bool autoCapture);
  // Hides or shows the open preview while the pipeline works on its still.
  void ShowPreview(bool show);
  // Tests: called with each preview dialog as it opens.
  std::function<void(CDocCamPreviewDlg&)> previewOpened;

 private:
  CMainFrame& frame_;
  SpeechWiring* speech_;
  ReadingPipeline& pipeline_;
  std::unique_ptr<camera::CCameraDS> camera_;
  QPointer<CDocCamPreviewDlg> preview_;
};

}  // namespace pagora
