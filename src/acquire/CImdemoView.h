// The page view: shows the current page of its document in a scrolling
// window, lets the user drag a selection rectangle, prints, reports the
// mouse position and serves the clipboard commands.
#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <vector>

#include "base/CommandRouting.h"

class QPrinter;

namespace pagora {

class CImdemoDoc;
class CImdemoView;

// The selection: one rectangle for the whole program, in image pixels
// (left, top, right, bottom; all zero = none), and the view it was made in
// (only that view draws it). Reset when a view is created.
struct SelectionRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool isEmpty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};
SelectionRect& Selection();
CImdemoView* SelectionView();

class CImdemoView : public QAbstractScrollArea, public CommandTarget {
  Q_OBJECT
 public:
  explicit CImdemoView(CImdemoDoc& doc);
  ~CImdemoView() override;

  CImdemoDoc* document() const { return doc_; }

  // First show: scroll sizes and the frame fitted to the image (shrink only).
  void OnInitialUpdate();

  // The printing hooks: prints pages FROM..TO (1-based, clamped to the page
  // count) onto PRINTER at the image's true size, or shrunk to the paper
  // where that is larger. Returns the rectangle each page was printed in
  // (device units, from the printable area's corner).
  std::vector<QRect> PrintPages(QPrinter& printer, int from, int to);
  // TARGET shrunk proportionally to fit PAPER; unchanged when it fits.
  static QRect FitToPaper(const QRect& target, const QSize& paper);

  // Zoom of the page image (1 = one screen pixel per image pixel). Keys of
  // the view: Ctrl+plus and Ctrl+minus (and Ctrl+wheel) zoom in and out,
  // Ctrl+0 shows the actual size, Ctrl+1 fits the page and Ctrl+2 its width
  // into the window (kept while the window is resized).
  enum class Fit { None, Page, Width };
  double zoom() const { return zoom_; }
  Fit fit() const { return fit_; }
  void SetZoom(double zoom);
  void ZoomIn();
  void ZoomOut();
  void ActualSize();
  void FitPage();
  void FitWidth();
  static constexpr double kMinZoom = 0.05, kMaxZoom = 8.0, kZoomStep = 1.25;
  // Target rectangle of a page in printer device units: image size / image
  // dpi x printer dpi; an image dpi below 2 counts as 200.
  static QRect PrintTarget(int width, int height, int xPelsPerMeter, int yPelsPerMeter, int printerDpiX,
                           int printerDpiY);

  bool onCommand(int id) override;
  std::optional<CommandState> commandState(int id) const override;

  void OnCopy();
  void OnCut();
  void OnPrint();
  void OnPrintPreview();

  // The rubber band while dragging (image pixels), for tests.
  QRect rubberBand() const { return band_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void UpdateScrollSizes();
  QSize ShownSize() const;  // the image's size on screen at the zoom
  void ApplyFit();
  void ZoomAround(double zoom, QPointF viewportPoint);
  void FitFrame(bool initial);
  QPoint ImagePoint(const QPoint& viewportPos) const;
  void AutoScroll();

  QPointer<CImdemoDoc> doc_;
  bool dragging_ = false;
  QPoint anchor_;
  QRect band_;             // normalised, image pixels, while dragging
  QPoint lastMouse_;       // viewport coordinates
  QTimer scrollTimer_;     // scroll steps while dragging outside the window
  bool initialised_ = false;
  double zoom_ = 1.0;
  Fit fit_ = Fit::None;
};

}  // namespace pagora
