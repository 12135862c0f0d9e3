/*
 * Splits the shell's calls in two. Those with a visible effect are packed with copies of their
 * arguments and posted to the GUI thread's event queue, where gui_ carries them out; questions and
 * the growing-page calls run straight through on the caller's thread. Posted calls keep their
 * order among themselves, but a direct call can overtake posted ones that still wait.
 */
#include "app/QtPipelineShell.h"

#include <QMetaObject>

#include <memory>

namespace pagora {

QtPipelineShell::QtPipelineShell(PipelineShell& onGui) : gui_(onGui) {}

QtPipelineShell::~QtPipelineShell() = default;

void QtPipelineShell::OnGui(std::function<void()> work) {
  // Queued even when the caller is already on the GUI thread, so the work is never done on return.
  // Qt drops calls still waiting for context_ once it is destroyed, so no closure runs on a dead
  // shell.
  QMetaObject::invokeMethod(&context_, std::move(work), Qt::QueuedConnection);
}

PageSettings QtPipelineShell::pageSettings() { return gui_.pageSettings(); }
void QtPipelineShell::setWorkingImageSource(int value) { gui_.setWorkingImageSource(value); }
void QtPipelineShell::setWorkingDcOcr(int value) { gui_.setWorkingDcOcr(value); }

void QtPipelineShell::setStatusText(const std::string& utf8) {
  OnGui([this, utf8] { gui_.setStatusText(utf8); });
}

void QtPipelineShell::showReady() {
  OnGui([this] { gui_.showReady(); });
}

// The exchange compares and stores in one atomic step: reports of 10, 10, 11 post two calls, even
// from several threads. The initial -1 lets a first 0 through.
void QtPipelineShell::showProgress(int percent) {
  // Filters report from their inner loops: only a changed value is worth a
  // trip to the window.
  if (lastPercent_.exchange(percent) == percent) return;
  OnGui([this, percent] { gui_.showProgress(percent); });
}

void QtPipelineShell::startTicker() {
  OnGui([this] { gui_.startTicker(); });
}

void QtPipelineShell::playTick() {
  OnGui([this] { gui_.playTick(); });
}

void QtPipelineShell::messageBox(const std::string& utf8) {
  OnGui([this, utf8] { gui_.messageBox(utf8); });
}

void QtPipelineShell::announce(const std::string& utf8) {
  OnGui([this, utf8] { gui_.announce(utf8); });
}

bool QtPipelineShell::readsGrowingPages() { return gui_.readsGrowingPages(); }
void QtPipelineShell::startGrowingReading() { gui_.startGrowingReading(); }
void QtPipelineShell::pageTextGrew() { gui_.pageTextGrew(); }
void QtPipelineShell::pageTextComplete() { gui_.pageTextComplete(); }

void QtPipelineShell::startReading(const std::string& latin1) {
  OnGui([this, latin1] { gui_.startReading(latin1); });
}

// Not ordered with startReading, which is queued: asked right after it, this can still give the
// answer from before.
bool QtPipelineShell::readingActive() { return gui_.readingActive(); }

void QtPipelineShell::showPage(kit::ImgHandle page, const std::string& caption, bool replaceLast) {
  // std::function accepts only copyable closures; the shared pointer makes this one copyable
  // without copying the page, which is moved out when the call runs.
  auto shared = std::make_shared<kit::ImgHandle>(std::move(page));
  OnGui([this, shared, caption, replaceLast] { gui_.showPage(std::move(*shared), caption, replaceLast); });
}

void QtPipelineShell::showText(const std::string& latin1) {
  OnGui([this, latin1] { gui_.showText(latin1); });
}

void QtPipelineShell::cameraPreview(bool show) {
  OnGui([this, show] { gui_.cameraPreview(show); });
}

void QtPipelineShell::activateMainWindow() {
  OnGui([this] { gui_.activateMainWindow(); });
}

bool QtPipelineShell::exiting() { return gui_.exiting(); }

}  // namespace pagora
