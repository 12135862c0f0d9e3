/*
 * Shows a status text with a hatched progress bar painted over it, and presents the same state to
 * screen readers. setText and showProgress store the text and percentage, repaint and call
 * Announce; the accessible objects hold no copy but read the pane when asked. The drawn bar is
 * pure painting, so an invisible child widget stands in its place for readers. A percentage of -1
 * means that there is no bar.
 */
#include "acquire/ProgressPane.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include "base/Progress.h"

namespace pagora {

namespace {

// Paints nothing: the pane paints the bar. It exists so that readers find a
// progress bar where the bar is drawn.
class PaneProgressBar : public QWidget {
 public:
  // PaneFactory recognises this widget by its object name, because without Q_OBJECT its class name
  // reads as plain QWidget. Mouse events pass through to the pane beneath.
  explicit PaneProgressBar(ProgressPane* pane) : QWidget(pane) {
    setObjectName("progressBar");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {}
};

// Where the bar can reach: from its left edge to the pane's right.
QRect TrackRect(const QRect& pane) {
  // The full track, independent of the percentage: a pane of 400 x 20 at the origin gives x 126 to
  // 399 and y 1 to 18, both ends included.
  return QRect(QPoint(pane.left() + 126, pane.top() + 1), QPoint(pane.right(), pane.bottom() - 1)).intersected(pane);
}

// An unchecked cast: callers must already know that the widget is a ProgressPane, as PaneFactory
// does from the class name or the parent.
ProgressPane* PaneOf(QWidget* w) { return static_cast<ProgressPane*>(w); }

class PaneAccessible : public QAccessibleWidget {
 public:
  explicit PaneAccessible(ProgressPane* pane) : QAccessibleWidget(pane, QAccessible::StaticText) {}
  QString text(QAccessible::Text t) const override {
    const auto* pane = PaneOf(widget());
    if (t == QAccessible::Name) return pane->text().isEmpty() ? pane->accessibleName() : pane->text();
    if (t == QAccessible::Description) return pane->accessibleName();
    return QAccessibleWidget::text(t);
  }
};

// Reads the percentage from the parent pane on each query and reports the -1 of a missing bar as
// 0, so the value stays within the stated 0 to 100.
class BarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit BarAccessible(QWidget* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}
  ProgressPane* pane() const { return PaneOf(widget()->parentWidget()); }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return pane()->text().isEmpty() ? QStringLiteral("Progress") : pane()->text();
    if (t == QAccessible::Value) return QString::number(std::max(0, pane()->percent())) + '%';
    return QAccessibleWidget::text(t);
  }
  // The cast to the value interface has to come before the conversion to void*: with two base
  // classes its address differs from that of the object.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QVariant currentValue() const override { return std::max(0, pane()->percent()); }
  void setCurrentValue(const QVariant&) override {}  // shown, not set
  QVariant maximumValue() const override { return 100; }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 1; }
};

// Returning null leaves the object to Qt's other factories. The class name is compared with its
// namespace, so renaming or moving ProgressPane means changing the string too.
QAccessibleInterface* PaneFactory(const QString& className, QObject* object) {
  auto* w = qobject_cast<QWidget*>(object);
  if (!w) return nullptr;
  if (className == QLatin1String("pagora::ProgressPane")) return new PaneAccessible(PaneOf(w));
  if (w->objectName() == QLatin1String("progressBar") && qobject_cast<ProgressPane*>(w->parentWidget()))
    return new BarAccessible(w);
  return nullptr;
}

}  // namespace


QString ProgressText(int stage, int page, int pageCount, bool dewarping) {
  return QString::fromStdString(ProgressStageText(stage, page, pageCount, dewarping));
}

QRect ProgressBarRect(const QRect& pane, int percent) {
  const int left = pane.left() + 126;
  // The percentage is halved first, so it moves in steps of two. For a pane 400 wide at 0, 100
  // percent gives 401 * 50 / 100 + 123 = 323, 2 percent gives 127, and 1 percent gives 123, which
  // is left of 126 and so no bar.
  const int right = pane.left() + (pane.width() + 1) * (percent / 2) / 100 + 123;
  if (right <= left) return {};
  return QRect(QPoint(left, pane.top() + 1), QPoint(right, pane.bottom() - 1));
}

void PaintProgressBar(QPainter& painter, const QRect& pane, int percent) {
  const QRect bar = ProgressBarRect(pane, percent);
  if (bar.isEmpty()) return;
  // A pattern brush paints only its lines, so the text stays visible between them.
  painter.fillRect(bar, QBrush(Qt::white, Qt::VerPattern));
}

ProgressPane::ProgressPane(QWidget* parent) : QWidget(parent) {
  // The factory is process-wide, so the static installs it with the first pane only.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(PaneFactory);
    return true;
  }();
  (void)factoryInstalled;
  setAccessibleName("Status");
  setMinimumWidth(200);
  bar_ = new PaneProgressBar(this);
  bar_->hide();
}

QSize ProgressPane::sizeHint() const { return QSize(400, fontMetrics().height() + 6); }

void ProgressPane::setText(const QString& text) {
  // Read before percent_ is overwritten: removing a bar must be announced even if the text stays
  // the same.
  const bool hadBar = percent_ >= 0;
  const bool changed = text != text_ || hadBar;
  text_ = text;
  percent_ = -1;
  bar_->hide();
  update();
  if (changed) Announce(hadBar);
}

void ProgressPane::showProgress(const QString& text, int percent) {
  // 130 becomes 100 and -5 becomes 0, so a caller cannot produce the -1 that stands for no bar.
  const int value = std::clamp(percent, 0, 100);
  const bool textChanged = text != text_;
  const bool valueChanged = value != percent_;
  text_ = text;
  percent_ = value;
  bar_->setGeometry(TrackRect(rect()));
  bar_->show();
  // Unlike update(), this paints before returning, so the bar moves even while the caller's work
  // keeps the event loop from running.
  repaint();  // "update the window at once"
  if (textChanged || valueChanged) Announce(valueChanged);
}

void ProgressPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  bar_->setGeometry(TrackRect(rect()));
}

// Both names derive from the message, so both are reported. When setText removes a bar, the value
// sent is 0.
void ProgressPane::Announce(bool valueChanged) {
  QAccessibleEvent name(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&name);
  QAccessibleEvent barName(bar_, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&barName);
  if (valueChanged) {
    QAccessibleValueChangeEvent value(bar_, std::max(0, percent_));
    QAccessible::updateAccessibility(&value);
  }
}

void ProgressPane::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawText(rect().adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, text_);
  if (percent_ >= 0) PaintProgressBar(p, rect(), percent_);
}

}  // namespace pagora
