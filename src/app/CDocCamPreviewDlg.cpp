/*
 * Shows a running camera picture and turns one frame into a page after a countdown. The capture
 * thread reports through a callback that posts each event to the GUI thread, where frames cause
 * repaints and failures end the countdown. The countdown leads to a still, retried while the
 * camera has none ready, then to the shutter sound and, a second later, the hand-off. Two flags
 * are shared with the callback, as posted events can arrive after the dialog is gone.
 */
#include "app/CDocCamPreviewDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QVBoxLayout>

#include "acquire/camera/CameraStill.h"
#include "app/CameraDialogs.h"
#include "base/Catalogue.h"
#include "base/Settings.h"

namespace pagora {

namespace {
constexpr const char* kNoCameraBox = "Please Plug WebCam or Document Camera into USB Port!";
}

CDocCamPreviewDlg::CDocCamPreviewDlg(camera::CCameraDS& camera, PreviewServices services, bool autoCapture,
                                     QWidget* parent)
    : QDialog(parent),
      camera_(camera),
      services_(std::move(services)),
      autoCapture_(autoCapture),
      alive_(std::make_shared<std::atomic<bool>>(true)),
      repaintPending_(std::make_shared<std::atomic<bool>>(false)) {
  setWindowTitle("DocCam Image Preview");
  // Qt no longer clears the background, so paintEvent has to fill the whole window itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  menu_ = new QMenuBar(this);
  menu_->addAction("&Select a Camera", this, &CDocCamPreviewDlg::OnSelectCamera);
  menu_->addAction("&Doccam Options", this, &CDocCamPreviewDlg::OnCameraOptions);
  menu_->addAction("&Time Delay", this, &CDocCamPreviewDlg::OnTimeDelay);
  menu_->addAction("&Image Options", this, &CDocCamPreviewDlg::OnImageOptions);
  menu_->addAction("[Scan Image]  ", this, &CDocCamPreviewDlg::StartCaptureTimer);
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menu_);
  // The label shows the messages and also marks out where paintEvent draws the picture; its text
  // is emptied while there is a picture.
  notice_ = new QLabel(this);
  notice_->setAlignment(Qt::AlignCenter);
  notice_->setAccessibleName("Camera picture");
  layout->addWidget(notice_, 1);
  // 320 x 240 dialog units, about 480 x 390 pixels.
  resize(480, 390 + menu_->sizeHint().height());
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &CDocCamPreviewDlg::OnTimer);
}

CDocCamPreviewDlg::~CDocCamPreviewDlg() {
  // The flag falls before the camera is asked to stop, so events already queued find it false and
  // leave the dialog alone. They run on the GUI thread, as this does, so none can be halfway
  // through here.
  alive_->store(false);
  StopPreview();
}

void CDocCamPreviewDlg::StopPreview() {
  timer_.stop();
  // Asked only: the capture thread takes the camera down by itself.
  camera_.StopCapture();
}

bool CDocCamPreviewDlg::StartPreview() {
  const auto& cameras = camera_.RefreshCameras();
  if (cameras.empty()) {
    NoCamera(false);
    return false;
  }
  RestartCapture();
  // The countdown does not wait for a first frame; the retries in TakeStill make up for a slow
  // start.
  if (autoCapture_) StartCaptureTimer();
  return true;
}

void CDocCamPreviewDlg::RestartCapture() {
  const int index = camera::ResolveSelectedCamera(camera_.cameras());
  frames_ = 0;
  cameraLost_ = false;
  notice_->setText("");
  // The callback holds its own references to the flags, which therefore live as long as it does.
  auto alive = alive_;
  auto pending = repaintPending_;
  CDocCamPreviewDlg* self = this;
  camera_.StartCapture(index, [alive, pending, self](camera::CaptureEvent e, const std::string& detail) {
    // Frames ask for one repaint at a time; the rest arrive in order.
    if (e == camera::CaptureEvent::Frame && pending->exchange(true)) return;
    // The call is posted to qApp, not to the dialog, which may be destroyed meanwhile. The
    // dialog's pointer is used only after alive has been read on the GUI thread.
    QMetaObject::invokeMethod(
        qApp,
        [alive, pending, self, e, detail] {
          // Cleared before the event is handled, so a frame that comes during the handling can
          // post the next repaint.
          if (e == camera::CaptureEvent::Frame) pending->store(false);
          if (alive->load()) self->OnCaptureEvent(e, detail);
        },
        Qt::QueuedConnection);
  });
}

void CDocCamPreviewDlg::OnCaptureEvent(camera::CaptureEvent e, const std::string& detail) {
  using camera::CaptureEvent;
  switch (e) {
    case CaptureEvent::Frame:
      // Counts delivered repaint requests, not camera frames, since frames are merged while one
      // request is pending.
      ++frames_;
      // A picture replaces an earlier message, but a frame still queued when the camera was lost
      // must not wipe out the notice.
      if (!notice_->text().isEmpty() && !cameraLost_) notice_->setText("");
      update();
      break;
    case CaptureEvent::Unplugged:
    case CaptureEvent::Failed:
      NoCamera(true);
      break;
    case CaptureEvent::OpenFailed:
      notice_->setText(QString::fromStdString("The camera did not start: " + detail));
      // For the reading key a camera that does not open is as good as none: NoCamera replaces this
      // text and closes the dialog.
      if (autoCapture_) NoCamera(true);
      break;
    default:
      break;
  }
}

void CDocCamPreviewDlg::NoCamera(bool lost) {
  const std::string text = LocalText(Message::PleasePlugInCamera, Settings().Language.load());
  // Keeps paintEvent from showing the last frame of a lost camera, and TakeStill from trying
  // again.
  cameraLost_ = true;
  notice_->setText(QString::fromStdString(text));
  update();
  // A countdown for a camera that is gone ends here: no still.
  timer_.stop();
  counter_ = 0;
  if (services_.accessible && services_.accessible()) {
    if (services_.announce) services_.announce(text, 1000);
  } else {
    if (services_.errorTone) services_.errorTone();
    // The box appears only when no camera was found at the start. It is queued so that
    // StartPreview returns before the box begins its own event loop.
    if (!lost)
      QMetaObject::invokeMethod(
          this, [this] { QMessageBox::warning(this, "Pagora", kNoCameraBox); }, Qt::QueuedConnection);
  }
  // The reading key asked for one page: without a camera there is none.
  if (autoCapture_) QMetaObject::invokeMethod(this, [this] { done(0); }, Qt::QueuedConnection);
}

QString CDocCamPreviewDlg::pictureText() const { return notice_->text(); }

void CDocCamPreviewDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = notice_->geometry();
  painter.fillRect(rect(), palette().window());
  if (cameraLost_) return;
  camera_.WithLatest([&](const camera::Frame& f) {
    // The QImage only refers to the frame's bytes, so it is drawn inside the callback and not
    // kept. The stride is passed because rows may be wider than their pixels.
    const QImage image(f.bgr.data(), f.width, f.height, f.stride, QImage::Format_BGR888);
    // The picture is stretched to fill the area without keeping its proportions: 640 x 480 drawn
    // in 480 x 390 is scaled by 0.75 across and 0.8125 down.
    painter.drawImage(area, image);
  });
}

void CDocCamPreviewDlg::keyPressEvent(QKeyEvent* event) {
  // Esc takes a still instead of closing (a second Esc while the countdown
  // runs changes nothing).
  if (event->key() == Qt::Key_Escape) {
    StartCaptureTimer();
    // Returning here keeps Esc from QDialog, which would close the dialog.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CDocCamPreviewDlg::closeEvent(QCloseEvent* event) {
  StopPreview();
  QDialog::closeEvent(event);
}

void CDocCamPreviewDlg::done(int result) {
  // Accepting and rejecting both end in done, so the camera is released whichever way the dialog
  // finishes.
  StopPreview();
  QDialog::done(result);
}

void CDocCamPreviewDlg::StartCaptureTimer() {
  // Also true between the countdown and the hand-off, so a second request cannot start while a
  // still is under way.
  if (captureTimerRunning()) return;
  counter_ = 0;
  timerClock_.start();
  timer_.start();
}

void CDocCamPreviewDlg::OnTimer() {
  // With a delay of 3 the ticks come at 1, 2 and 3 seconds and the still at 4; with 0 the still
  // comes after one second without a tick. A setting of 25 counts as 20.
  const int length = std::clamp(Settings().captureDelay.load(), 0, 20);
  if (counter_ != length) {
    Play("tick.wav");
    ++counter_;
    return;
  }
  timer_.stop();
  counter_ = 0;
  // Thirty retries of 100 ms give the camera about three more seconds.
  TakeStill(30);
}

void CDocCamPreviewDlg::TakeStill(int triesLeft) {
  camera::Frame frame;
  if (!camera_.TakeStill(frame, 0)) {
    // Frames that came before the camera settled are not taken; a camera
    // that has shown nothing yet gets a few more tenths of a second.
    if (triesLeft > 0 && !cameraLost_ && camera_.state() == camera::CaptureState::Running) {
      // The timer has stopped by now, so this flag is what keeps captureTimerRunning true during
      // the retries.
      handingOff_ = true;
      QTimer::singleShot(100, this, [this, triesLeft] { TakeStill(triesLeft - 1); });
      return;
    }
    handingOff_ = false;
    if (autoCapture_) done(0);  // no frame: the dialog closes without a page
    return;
  }
  kit::ImgHandle still = camera::StillToKitImage(frame);
  handingOff_ = true;
  Play("shutter.wav");
  // The observer only borrows the image, which is still owned here.
  if (stillTaken) stillTaken(still.get(), timerClock_.elapsed());
  // The shared pointer lets the delayed call hold the still until it is moved out.
  auto shared = std::make_shared<kit::ImgHandle>(std::move(still));
  // The dialog is the timer's context: hiding it within this second does not stop the hand-off,
  // destroying it does.
  QTimer::singleShot(1000, this, [this, shared] {
    // Cleared before the hand-off, so the receiver may already start the next countdown.
    handingOff_ = false;
    if (services_.handOff && *shared) services_.handOff(std::move(*shared));
    if (autoCapture_) done(0);
  });
}

void CDocCamPreviewDlg::Play(const char* file) {
  if (services_.playSound) services_.playSound(file);
  if (cuePlayed) cuePlayed(file, timerClock_.elapsed());
}

void CDocCamPreviewDlg::OnSelectCamera() {
  const auto& cameras = camera_.RefreshCameras();
  std::vector<std::string> names;
  // The names keep the order of the cameras, because the dialog answers with an index into that
  // list.
  for (const auto& c : cameras) names.push_back(c.name);
  const int current = camera::ResolveSelectedCamera(cameras);
  bool chosen = false;
  CSwitchCameraDlg dlg(names, current, [&](int index) {
    camera::StoreSelectedCamera(camera_.cameras(), index);
    chosen = true;
  }, this);
  // RestartCapture looks up the stored choice again, so the callback has to store it before this
  // point.
  if (dlg.exec() == QDialog::Accepted && chosen) RestartCapture();
}

void CDocCamPreviewDlg::OnCameraOptions() {
  CameraControlDoor door;
  door.list = [this] {
    std::vector<std::pair<std::string, std::vector<int>>> out;
    // The three numbers are told apart by position only: minimum, maximum, current value.
    for (const auto& c : camera_.Controls()) out.push_back({c.name, {c.minimum, c.maximum, c.value}});
    return out;
  };
  door.set = [this](const std::string& name, int value) { return camera_.SetControl(name, value); };
  CamConfigDlg dlg(door, this);
  dlg.exec();
}

void CDocCamPreviewDlg::OnTimeDelay() {
  CCaptureDelayDlg dlg(this);
  dlg.exec();
}

void CDocCamPreviewDlg::OnImageOptions() {
  WebcamImageDlg dlg(this);
  dlg.exec();
}

}  // namespace pagora
