/*
 * Shows a text on a filled background and blinks it by repainting. Each timer tick flips shown_,
 * and ApplyColours then draws the text in black or in the background colour.
 */
#include "tunewrap/CLabel.h"

#include <QAccessible>

namespace tunewrap {

CLabel::CLabel(QWidget* parent) : QLabel(parent), background_(palette().color(QPalette::Window)) {
  // Without this a plain label does not paint its Window colour.
  setAutoFillBackground(true);
  setTextInteractionFlags(Qt::TextSelectableByKeyboard);
  blink_.setInterval(kBlinkIntervalMs);
  connect(&blink_, &QTimer::timeout, this, [this] {
    shown_ = !shown_;
    ApplyColours();
  });
}

void CLabel::SetText(const QString& text) {
  setText(text);
  setAccessibleName(text);
}

void CLabel::SetBkColor(const QColor& colour) {
  background_ = colour;
  ApplyColours();
}

void CLabel::SetBorder(bool on) {
  setFrameStyle(on ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
}

void CLabel::FlashText(bool on) {
  if (on) {
    blink_.start();
  } else {
    blink_.stop();
    // The timer may have stopped in a hidden phase.
    shown_ = true;
  }
  ApplyColours();
}

void CLabel::ApplyColours() {
  QPalette p = palette();
  p.setColor(QPalette::Window, background_);
  p.setColor(QPalette::WindowText, shown_ ? QColor(Qt::black) : background_);
  setPalette(p);
}

}  // namespace tunewrap
