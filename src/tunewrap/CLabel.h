#pragma once
// The status label: a text on a coloured background with a border, whose
// text can blink. Blinking only hides the text from sight; the label's text,
// and so what a screen reader reads, stays.
#include <QColor>
#include <QLabel>
#include <QTimer>

namespace tunewrap {

class CLabel : public QLabel {
  Q_OBJECT
 public:
  static constexpr int kBlinkIntervalMs = 600;

  explicit CLabel(QWidget* parent = nullptr);

  void SetText(const QString& text);
  void SetBkColor(const QColor& colour);
  void SetBorder(bool on);
  // Starts or stops the blinking; stopping shows the text.
  void FlashText(bool on);

  bool IsFlashing() const { return blink_.isActive(); }
  bool TextShown() const { return shown_; }
  QColor BkColor() const { return background_; }

 private:
  void ApplyColours();

  QTimer blink_;
  QColor background_;
  bool shown_ = true;
};

}  // namespace tunewrap
