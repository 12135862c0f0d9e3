#include "app/CameraWiring.h"

#include <QApplication>

#include "acquire/camera/CCameraDS.h"
#include "app/CDocCamPreviewDlg.h"
#include "app/CMainFrame.h"
#include "app/SpeechWiring.h"
#include "base/Catalogue.h"
#include "base/Settings.h"
#include "pipeline/ReadingPipeline.h"
#include "speech/SoundCues.h"

namespace pagora {

CameraWiring::CameraWiring(CMainFrame& frame, SpeechWiring* speech, ReadingPipeline& pipeline)
    : frame_(frame), speech_(speech), pipeline_(pipeline) {
  camera_ = std::make_unique<camera::CCameraDS>(camera::CamerasConfPath());
  camera_->SetProblemReporter([&frame](const std::string& problem) {
    frame.setStatusText(QString::fromStdString(problem));
  });
  frame.services.showCameraPreview = [this] { OpenPreview(false); };
  frame.services.captureFromCamera = [this] { OpenPreview(true); };
  frame.services.cameraCount = [this] { return camera_->CameraCount(); };
}

CameraWiring::~CameraWiring() {
  frame_.services.showCameraPreview = nullptr;
  frame_.services.captureFromCamera = nullptr;
  frame_.services.cameraCount = nullptr;
  delete preview_.data();
  camera_.reset();  // waits for the capture thread at most its stop limit
}

void CameraWiring::ShowPreview(bool show) {
  if (!preview_) return;
  if (show) {
    preview_->show();
  } else {
    preview_->hide();
  }
}

void CameraWiring::OpenPreview(bool autoCapture) {
  // One preview at a time: the reading key while a still is being taken is
  // refused with a cue; a page already handed over waits its turn in the
  // page worker.
  if (preview_) {
    if (autoCapture && speech_) speech_->cues().PlaySystemSound(speech::SystemSound::Asterisk);
    preview_->raise();
    preview_->activateWindow();
    return;
  }
  PreviewServices s;
  if (speech_) {
    SpeechWiring* speech = speech_;
    s.playSound = [speech](const char* file) { speech->cues().PlayFile(file); };
    s.errorTone = [speech] { speech->cues().PlaySystemSound(speech::SystemSound::Error); };
  } else {
    s.errorTone = [] { QApplication::beep(); };
  }
  s.announce = [this](const std::string& text, int quietMs) { frame_.Say(text, quietMs); };
  s.accessible = [] { return ModeOf(Settings()) == Mode::Accessible; };
  ReadingPipeline* pipeline = &pipeline_;
  s.handOff = [pipeline](kit::ImgHandle still) {
    SetCapturedImage(std::move(still));
    CaptureSource().store(1);
    pipeline->OnPageReady({});
  };
  auto* dlg = new CDocCamPreviewDlg(*camera_, std::move(s), autoCapture, &frame_);
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setModal(true);
  preview_ = dlg;
  CMainFrame* frame = &frame_;
  QObject::connect(dlg, &QDialog::finished, &frame_, [frame] { frame->activateWindow(); });
  if (previewOpened) previewOpened(*dlg);
  const bool started = dlg->StartPreview();
  // The reading key without a camera: the prompt is all (no empty window).
  if (!started && autoCapture) {
    dlg->close();
    return;
  }
  dlg->show();
}

}  // namespace pagora
