// The status bar's progress display (ShowProgress): the text of the current
// processing stage with a bar of white vertical hatching painted over the
// pane. The main window puts a ProgressPane in its status bar (or calls
// PaintProgressBar from its own pane) and calls showProgress from its
// DocumentHost::showProgress.
#pragma once

#include <QString>
#include <QWidget>

class QPainter;

namespace pagora {

// Screen readers see the pane as a label whose name is the message and,
// while a step runs, a progress bar inside it whose value is the percentage;
// both report their changes as they happen.

// The text the pane shows for the program-wide processing stage ("" when
// the stage shows nothing). PAGE is 0-based.
QString ProgressText(int stage, int page, int pageCount, bool dewarping);

// The bar inside PANE at PERCENT: top and bottom one pixel inside the pane,
// left at pane left + 126, right at pane left + (pane width + 1) x
// (percent / 2, halved as an integer) / 100 + 123. Empty when the right edge
// does not pass the left one.
QRect ProgressBarRect(const QRect& pane, int percent);

// Paints the bar (white vertical hatch) over PANE.
void PaintProgressBar(QPainter& painter, const QRect& pane, int percent);

class ProgressPane : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressPane(QWidget* parent = nullptr);

  // Plain status text; hides the bar.
  void setText(const QString& text);
  QString text() const { return text_; }
  // Stage text and bar at PERCENT, repainted at once.
  void showProgress(const QString& text, int percent);
  int percent() const { return percent_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Announce(bool valueChanged);

  QString text_;
  QWidget* bar_ = nullptr;  // the bar as screen readers see it
  int percent_ = -1;  // no bar
};

}  // namespace pagora
