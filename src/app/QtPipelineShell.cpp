#include "app/QtPipelineShell.h"

#include <QMdiSubWindow>
#include <QMetaObject>

#include <memory>

#include "acquire/CImageObj.h"
#include "acquire/CImdemoDoc.h"

namespace pagora {

QtPipelineShell::QtPipelineShell(DocumentHost& host, PipelineShellHooks hooks)
    : host_(host), hooks_(std::move(hooks)) {}

QtPipelineShell::~QtPipelineShell() = default;

void QtPipelineShell::OnGui(std::function<void()> work) {
  QMetaObject::invokeMethod(&context_, std::move(work), Qt::QueuedConnection);
}

void QtPipelineShell::setStatusText(const std::string& utf8) {
  OnGui([this, text = QString::fromStdString(utf8)] { host_.setStatusText(text); });
}

void QtPipelineShell::showReady() {
  OnGui([this] {
    if (!(hooks_.exiting && hooks_.exiting())) host_.setStatusText("Ready");
  });
}

void QtPipelineShell::showProgress(int percent) {
  // Filters report from their inner loops: only a changed value is worth a
  // trip to the window.
  if (lastPercent_.exchange(percent) == percent) return;
  OnGui([this, percent] { host_.showProgress(percent); });
}

void QtPipelineShell::messageBox(const std::string& utf8) {
  OnGui([this, text = QString::fromStdString(utf8)] { host_.messageBox(text); });
}

void QtPipelineShell::announce(const std::string& utf8) {
  OnGui([this, utf8] {
    if (hooks_.announce) hooks_.announce(utf8);
  });
}

void QtPipelineShell::startReading(const std::string& latin1) {
  OnGui([this, latin1] {
    if (hooks_.startReading) hooks_.startReading(latin1);
  });
}

bool QtPipelineShell::readingActive() { return hooks_.readingActive && hooks_.readingActive(); }

void QtPipelineShell::showPage(kit::ImgHandle page, const std::string& caption, bool replaceLast) {
  auto shared = std::make_shared<kit::ImgHandle>(std::move(page));
  OnGui([this, shared, caption = QString::fromStdString(caption), replaceLast] {
    if (replaceLast && lastAccessible_) {
      auto* last = static_cast<CImdemoDoc*>(lastAccessible_.data());
      if (QMdiSubWindow* w = last->window()) w->close();
    }
    auto obj = std::make_unique<CImageObj>(std::move(*shared));
    CImdemoDoc* doc = CImdemoDoc::CreateFromImage(host_, std::move(obj), caption, true);
    if (doc == nullptr) return;
    SetPipelineImage(doc->kitImage());
    if (replaceLast) lastAccessible_ = doc;
  });
}

void QtPipelineShell::showText(const std::string& latin1) {
  OnGui([this, latin1] {
    if (hooks_.showText) hooks_.showText(latin1);
  });
}

void QtPipelineShell::startTicker() {
  OnGui([this] {
    if (hooks_.startTicker) hooks_.startTicker();
  });
}

void QtPipelineShell::stopTicker() {
  OnGui([this] {
    if (hooks_.stopTicker) hooks_.stopTicker();
  });
}

void QtPipelineShell::playTick() {
  OnGui([this] {
    if (hooks_.playTick) hooks_.playTick();
  });
}

void QtPipelineShell::cameraPreview(bool show) {
  OnGui([this, show] {
    if (hooks_.cameraPreview) hooks_.cameraPreview(show);
  });
}

void QtPipelineShell::activateMainWindow() {
  OnGui([this] {
    if (hooks_.activateMainWindow) hooks_.activateMainWindow();
  });
}

bool QtPipelineShell::exiting() { return hooks_.exiting && hooks_.exiting(); }

CImdemoDoc* QtPipelineShell::lastAccessiblePage() const {
  return static_cast<CImdemoDoc*>(lastAccessible_.data());
}

}  // namespace pagora
