// "DocCam Image Preview": the live picture of the document camera, its menu,
// the countdown of the capture timer with its ticks, the still with the
// shutter sound, and the hand-off of the still to the page-ready entry.
//
// The capture thread tells the dialog what happens through queued calls; the
// dialog paints the newest frame from the camera's double buffer and never
// waits for the camera: stopping is asked for and left to the capture thread.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "acquire/camera/CCameraDS.h"
#include "acquire/imagingkit/ImagingKit.h"

class QLabel;
class QMenuBar;

namespace pagora {

// What the dialog needs around it; empty members are skipped.
struct PreviewServices {
  std::function<void(const char* file)> playSound;        // "tick.wav", "shutter.wav"
  std::function<void(const std::string& utf8, int quietAfterMs)> announce;
  std::function<void(kit::ImgHandle still)> handOff;       // the page-ready entry, capture source 1
  std::function<bool()> accessible;                        // accessible mode now?
  std::function<void()> errorTone;
  std::function<void(QWidget* parent)> imageOptions;       // "Image Options"
};

class CDocCamPreviewDlg : public QDialog {
  Q_OBJECT
 public:
  // AUTOCAPTURE: the reading key's request (start the capture timer at once,
  // close after one still). CAMERA must outlive the dialog.
  CDocCamPreviewDlg(camera::CCameraDS& camera, PreviewServices services, bool autoCapture,
                    QWidget* parent = nullptr);
  ~CDocCamPreviewDlg() override;

  // Opening: counts the cameras, starts the chosen one (or tells there is
  // none). False when there is no camera.
  bool StartPreview();

  // The menu commands.
  void OnSelectCamera();     // 7014
  void OnCameraOptions();    // 7027
  void OnTimeDelay();        // 7016
  void OnImageOptions();     // 7017
  void StartCaptureTimer();  // 7015 "[Scan Image]  ", and Esc

  bool captureTimerRunning() const { return timer_.isActive() || handingOff_; }
  int countdownCounter() const { return counter_; }
  QMenuBar* menu() const { return menu_; }
  QString pictureText() const;
  bool hasPicture() const { return frames_ > 0; }

  // Observers (tests): each cue played and the still taken, with the time
  // since the capture timer started.
  std::function<void(const char* file, qint64 msSinceTimerStart)> cuePlayed;
  std::function<void(const kit::KitImage* still, qint64 msSinceTimerStart)> stillTaken;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  void OnCaptureEvent(camera::CaptureEvent event, const std::string& detail);
  void OnTimer();
  void TakeStill(int triesLeft);
  void RestartCapture();
  void StopPreview();
  void NoCamera(bool lost);
  void Play(const char* file);

  camera::CCameraDS& camera_;
  PreviewServices services_;
  bool autoCapture_;
  QMenuBar* menu_ = nullptr;
  QLabel* notice_ = nullptr;
  QTimer timer_;
  QElapsedTimer timerClock_;
  int counter_ = 0;
  bool handingOff_ = false;
  int frames_ = 0;
  bool cameraLost_ = false;
  std::shared_ptr<std::atomic<bool>> alive_;
  std::shared_ptr<std::atomic<bool>> repaintPending_;
};

}  // namespace pagora
