#include "acquire/ProgressPane.h"

#include <QAccessible>
#include <QPainter>

#include "base/Progress.h"

namespace pagora {

QString ProgressText(int stage, int page, int pageCount, bool dewarping) {
  return QString::fromStdString(ProgressStageText(stage, page, pageCount, dewarping));
}

QRect ProgressBarRect(const QRect& pane, int percent) {
  const int left = pane.left() + 126;
  const int right = pane.left() + (pane.width() + 1) * (percent / 2) / 100 + 123;
  if (right <= left) return {};
  return QRect(QPoint(left, pane.top() + 1), QPoint(right, pane.bottom() - 1));
}

void PaintProgressBar(QPainter& painter, const QRect& pane, int percent) {
  const QRect bar = ProgressBarRect(pane, percent);
  if (bar.isEmpty()) return;
  painter.fillRect(bar, QBrush(Qt::white, Qt::VerPattern));
}

ProgressPane::ProgressPane(QWidget* parent) : QWidget(parent) {
  setAccessibleName("Status");
  setMinimumWidth(200);
}

QSize ProgressPane::sizeHint() const { return QSize(400, fontMetrics().height() + 6); }

void ProgressPane::setText(const QString& text) {
  text_ = text;
  percent_ = -1;
  setAccessibleDescription(text_);
  update();
}

void ProgressPane::showProgress(const QString& text, int percent) {
  text_ = text;
  percent_ = std::clamp(percent, 0, 100);
  setAccessibleDescription(text_);
  repaint();  // "update the window at once"
}

void ProgressPane::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawText(rect().adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, text_);
  if (percent_ >= 0) PaintProgressBar(p, rect(), percent_);
}

}  // namespace pagora
