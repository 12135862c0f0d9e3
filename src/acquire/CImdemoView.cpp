/*
 * Shows one document page in a scrolling, zoomable area and turns mouse, keyboard and menu input
 * into selections, clipboard copies and print jobs. The zoom factor and the two scroll bar values
 * link window and image: painting maps image pixels to the window through them, and ImagePoint
 * maps mouse positions back. A change of zoom or window size therefore renews the scroll ranges
 * before the repaint. A drag builds a band in image pixels, which on release can become the one
 * selection shared by the whole program. The document is held by a guarded pointer that turns null
 * when it is destroyed.
 */
#include "acquire/CImdemoView.h"
#include "acquire/imagingkit/KitQt.h"

#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "acquire/CImdemoDoc.h"
#include "acquire/ImageFiles.h"
#include "base/CommandIds.h"

namespace pagora {

namespace {
SelectionRect gSelection;
// Turns null by itself when the view is deleted, so SelectionView can return null.
QPointer<CImdemoView> gSelectionView;
// Also sets the speed of a drag outside the window: one step each 100 ms, about 160 pixels a
// second.
constexpr int kLineStep = 16;  // pixels of one "line" of scrolling
}  // namespace

SelectionRect& Selection() { return gSelection; }
CImdemoView* SelectionView() { return gSelectionView; }

// One printer serves the whole program, so choices made in page setup carry over to printing and
// the preview.
QPrinter& ProgramPrinter();

CImdemoView::CImdemoView(CImdemoDoc& doc) : doc_(&doc) {
  // A new view clears the selection for the whole program, even one made in another view that is
  // still open.
  gSelection = {};
  // Without tracking, moves arrive only while a button is down, and the status bar could not
  // follow the mouse.
  viewport()->setMouseTracking(true);
  viewport()->setCursor(cursor());
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setAccessibleName(doc.title().isEmpty() ? doc.pathName() : doc.title());
  setAccessibleDescription(
      "Page image. Ctrl+plus and Ctrl+minus zoom, Ctrl+0 actual size, Ctrl+1 fit page, Ctrl+2 fit width");
  scrollTimer_.setInterval(100);
  connect(&scrollTimer_, &QTimer::timeout, this, &CImdemoView::AutoScroll);
  // A new image can have another size, so the scroll ranges are renewed before the repaint.
  connect(&doc, &CImdemoDoc::imageChanged, this, [this] {
    UpdateScrollSizes();
    viewport()->update();
    if (doc_) setAccessibleName(doc_->title());
  });
}

CImdemoView::~CImdemoView() = default;

// The empty size makes both scroll ranges zero. That suits vector images, which paintEvent fits
// into the window instead of zooming.
QSize CImdemoView::ShownSize() const {
  const CImageObj* obj = doc_ ? doc_->imageObj() : nullptr;
  if (!obj || obj->isVector()) return {0, 0};
  return QSize(int(std::lround(obj->info.width * zoom_)), int(std::lround(obj->info.height * zoom_)));
}

void CImdemoView::UpdateScrollSizes() {
  const QSize shown = ShownSize();
  const int w = shown.width(), h = shown.height();
  // The client area as it will be: scroll bars only where the image needs
  // them, so an image that fits the frame shows none.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // Taken from the outer size, since the viewport's own size still depends on the bars shown now.
  const QSize full = size() - QSize(2 * frameWidth(), 2 * frameWidth());
  // A bar takes room from the other direction, so each side is tested again with the other bar in
  // mind. With 400 x 300 of room, a 16 pixel bar and an image of 410 x 290, the width needs a bar;
  // that leaves 284 for the height, so the second bar is needed too. The client is then 384 x 284
  // and the ranges are 26 and 6.
  bool needH = w > full.width(), needV = h > full.height();
  needH = w > full.width() - (needV ? bar : 0);
  needV = h > full.height() - (needH ? bar : 0);
  const QSize client(full.width() - (needV ? bar : 0), full.height() - (needH ? bar : 0));
  horizontalScrollBar()->setRange(0, std::max(0, w - client.width()));
  verticalScrollBar()->setRange(0, std::max(0, h - client.height()));
  horizontalScrollBar()->setPageStep(std::max(1, client.width()));
  verticalScrollBar()->setPageStep(std::max(1, client.height()));
  horizontalScrollBar()->setSingleStep(kLineStep);
  verticalScrollBar()->setSingleStep(kLineStep);
}

void CImdemoView::OnInitialUpdate() {
  // Lets resizeEvent fit the frame from now on; resizes before the first show leave it alone.
  initialised_ = true;
  FitFrame(true);
  UpdateScrollSizes();
}

void CImdemoView::FitFrame(bool initial) {
  auto* sub = doc_ ? doc_->window() : nullptr;
  const CImageObj* obj = doc_ ? doc_->imageObj() : nullptr;
  if (!sub || !obj || !obj->hasImage() || obj->isVector()) return;
  if (sub->isMaximized() || sub->isMinimized()) return;
  // Frame size that shows the whole image without scroll bars: the image
  // plus the frame's title and borders plus this view's own frame.
  const QSize border = sub->size() - size() + QSize(2 * frameWidth(), 2 * frameWidth());
  // For example, a 600 x 500 window around a 590 x 470 view with a 1 pixel frame has a border of
  // 12 x 32, so a 300 x 200 image asks for 312 x 232.
  const QSize want = ShownSize() + border;
  // On first show the frame may take up to the whole document area; later it
  // only ever shrinks to the image.
  QSize limit = sub->size();
  if (initial && doc_->host().mdiArea()) limit = doc_->host().mdiArea()->viewport()->size();
  const QSize fitted(std::min(want.width(), limit.width()), std::min(want.height(), limit.height()));
  if (fitted != sub->size()) sub->resize(fitted);
  // A new page window opens wholly inside the document area: the cascade
  // of earlier windows may have put its corner far to the right or below.
  if (initial && doc_->host().mdiArea()) {
    const QSize area = doc_->host().mdiArea()->viewport()->size();
    const QRect g = sub->geometry();
    // The inner max keeps the upper bound from going below zero when the window is larger than the
    // area, as clamp needs ordered bounds. The window then sits at the top left corner.
    const QPoint inside(std::clamp(g.x(), 0, std::max(0, area.width() - g.width())),
                        std::clamp(g.y(), 0, std::max(0, area.height() - g.height())));
    if (inside != g.topLeft()) sub->move(inside);
  }
}

// ---- Zoom ----------------------------------------------------------------------------

void CImdemoView::ZoomAround(double zoom, QPointF at) {
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  // The image point under AT stays under it.
  const QPointF image = (at + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value())) / zoom_;
  // The image point was found with the old zoom, so zoom_ may change only now. At zoom 1 with the
  // bar at 200, window x 100 is image x 300; at 1.25 that lies at 375, so the bar moves to 275.
  zoom_ = zoom;
  UpdateScrollSizes();
  // The ranges must be renewed first, because a scroll bar cuts values to its current range. Near
  // an edge the point can therefore still shift.
  horizontalScrollBar()->setValue(int(std::lround(image.x() * zoom_ - at.x())));
  verticalScrollBar()->setValue(int(std::lround(image.y() * zoom_ - at.y())));
  viewport()->update();
  if (doc_) doc_->host().setStatusText(QString("Zoom %1%").arg(std::lround(zoom_ * 100)));
}

void CImdemoView::SetZoom(double zoom) {
  // A zoom set by hand ends the fit mode; otherwise the next resize would overwrite it.
  fit_ = Fit::None;
  ZoomAround(zoom, QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}
void CImdemoView::ZoomIn() { SetZoom(zoom_ * kZoomStep); }
void CImdemoView::ZoomOut() { SetZoom(zoom_ / kZoomStep); }
void CImdemoView::ActualSize() { SetZoom(1.0); }
void CImdemoView::FitPage() {
  fit_ = Fit::Page;
  ApplyFit();
}
void CImdemoView::FitWidth() {
  fit_ = Fit::Width;
  ApplyFit();
}

// Derives the zoom from the window size for the chosen fit mode. resizeEvent calls it again, which
// keeps the fit while the window changes.
void CImdemoView::ApplyFit() {
  const CImageObj* obj = doc_ ? doc_->imageObj() : nullptr;
  if (fit_ == Fit::None || !obj || !obj->hasImage() || obj->isVector() || obj->info.width <= 0 ||
      obj->info.height <= 0)
    return;
  const QSize full = size() - QSize(2 * frameWidth(), 2 * frameWidth());
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  double zoom = 1.0;
  if (fit_ == Fit::Page) {
    // The smaller ratio lets both sides fit: a 1000 x 2000 page in 800 x 600 gives 0.3, not 0.8.
    zoom = std::min(double(full.width()) / obj->info.width, double(full.height()) / obj->info.height);
  } else {
    // In 800 x 600 with a 16 pixel bar, a 1000 x 2000 page starts at 0.8. It would be 1600 high,
    // so the width is fitted again to 784, giving 0.784.
    zoom = double(full.width()) / obj->info.width;
    // A page taller than the window gets a vertical scroll bar: leave room.
    if (obj->info.height * zoom > full.height()) zoom = double(full.width() - bar) / obj->info.width;
  }
  zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
  UpdateScrollSizes();
  viewport()->update();
  if (doc_) doc_->host().setStatusText(QString("Zoom %1%").arg(std::lround(zoom_ * 100)));
}

void CImdemoView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The fit comes first, because the zoom decides both the scroll sizes and the size FitFrame asks
  // for.
  if (fit_ != Fit::None) ApplyFit();
  UpdateScrollSizes();
  if (initialised_ && isVisible()) {
    static bool fitting = false;  // the refit resizes us again
    // The flag is static and so shared by all views. It stops the inner resize from starting
    // another frame fit, while zoom and scroll sizes are still renewed for it above.
    if (!fitting) {
      fitting = true;
      FitFrame(false);
      fitting = false;
    }
  }
  viewport()->update();
}

void CImdemoView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().color(QPalette::Window));
  const CImageObj* obj = doc_ ? doc_->imageObj() : nullptr;
  if (!obj || !obj->hasImage()) return;
  const int hs = horizontalScrollBar()->value(), vs = verticalScrollBar()->value();
  // A vector image is shrunk to the window but never enlarged, and ignores zoom and scrolling. An
  // 800 x 600 drawing in a 400 x 200 window first becomes 400 x 300, then about 267 x 200.
  if (obj->isVector()) {
    double w = obj->info.width, h = obj->info.height;
    const QSize client = viewport()->size();
    if (w > client.width()) {
      h = h * client.width() / w;
      w = client.width();
    }
    if (h > client.height()) {
      w = w * client.height() / h;
      h = client.height();
    }
    kit::ImgDraw(painter, obj->kitImage.get(), QRectF(0, 0, w, h));
  } else {
    kit::ImgDraw(painter, obj->kitImage.get(),
                 QRectF(-hs, -vs, obj->info.width * zoom_, obj->info.height * zoom_));
  }
  // The selection (or the band while dragging), drawn by inverting the screen.
  QRect r;
  if (dragging_) {
    r = band_;
  } else if (gSelectionView == this && !gSelection.isEmpty()) {
    // Right and bottom lie just past the selection, but QRect counts its second corner as inside,
    // hence the minus one. Left 10 and right 30 give columns 10 to 29, a width of 20.
    r = QRect(QPoint(std::min(gSelection.left, gSelection.right), std::min(gSelection.top, gSelection.bottom)),
              QPoint(std::max(gSelection.left, gSelection.right) - 1, std::max(gSelection.top, gSelection.bottom) - 1));
  }
  if (r.width() > 0 && r.height() > 0) {
    // White combined by exclusive-or inverts the pixels below, so the outline shows on both black
    // and white.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    // The size is kept to at least one pixel, so a small selection does not vanish at low zoom.
    const QRect shown(int(std::floor(r.x() * zoom_)) - hs, int(std::floor(r.y() * zoom_)) - vs,
                      std::max(1, int(std::lround(r.width() * zoom_))),
                      std::max(1, int(std::lround(r.height() * zoom_))));
    painter.drawRect(shown);
  }
}

// The reverse of the mapping in paintEvent: with the bar at 100 and zoom 2, window x 30 is image x
// 65. Rounding goes down, not toward zero, so points before the image stay negative: window x -1
// with the bar at 0 gives -1, and mousePressEvent can tell it from column 0.
QPoint CImdemoView::ImagePoint(const QPoint& pos) const {
  const QPointF shown = QPointF(pos) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
  return QPoint(int(std::floor(shown.x() / zoom_)), int(std::floor(shown.y() / zoom_)));
}

void CImdemoView::mousePressEvent(QMouseEvent* event) {
  if (!doc_) return;
  if (event->button() == Qt::RightButton) {
    doc_->host().handleMouseMenu(MouseMenuEvent::RightButton);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // True means the host used the click, so it must not start a selection as well.
  if (doc_->host().handleMouseMenu(MouseMenuEvent::LeftButton)) return;
  QPointer<CImdemoView> old = gSelectionView;
  gSelectionView = this;
  // The earlier view must repaint to drop its outline, since only the current selection view draws
  // one.
  if (old && old != this) old->viewport()->update();
  const CImageObj* obj = doc_->imageObj();
  const QPoint p = ImagePoint(event->position().toPoint());
  if (!obj || !obj->hasImage() || p.x() < 0 || p.y() < 0 || p.x() > obj->info.width - 1 ||
      p.y() > obj->info.height - 1) {
    viewport()->update();
    return;
  }
  dragging_ = true;
  anchor_ = p;
  // The band has no size until the mouse moves, so a plain click leaves the stored selection as it
  // was.
  band_ = QRect(p, QSize(0, 0));
  lastMouse_ = event->position().toPoint();
  viewport()->update();
}

void CImdemoView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // These are window coordinates, not image pixels, and they are shown without a drag too.
  if (doc_) doc_->host().setStatusText(QString::asprintf("x = %4d y = %4d", pos.x(), pos.y()));
  if (!dragging_ || !doc_ || !doc_->imageObj()) return;
  lastMouse_ = pos;
  const kit::ImageInfo& info = doc_->imageObj()->info;
  QPoint p = ImagePoint(pos);
  p.setX(std::clamp(p.x(), 0, info.width - 1));
  p.setY(std::clamp(p.y(), 0, info.height - 1));
  // Sorting the corners lets the drag go in any direction: from x 30 back to 10 gives left 10 and
  // width 20.
  band_ = QRect(QPoint(std::min(anchor_.x(), p.x()), std::min(anchor_.y(), p.y())),
                QSize(std::abs(p.x() - anchor_.x()), std::abs(p.y() - anchor_.y())));
  if (!viewport()->rect().contains(pos)) {
    // A mouse at rest outside the window sends no moves, so the timer goes on scrolling. The first
    // step is taken at once, and a running timer is not restarted, as that would put off its next
    // step with every move.
    if (!scrollTimer_.isActive()) {
      AutoScroll();
      scrollTimer_.start();
    }
  } else {
    scrollTimer_.stop();
  }
  viewport()->update();
}

void CImdemoView::AutoScroll() {
  if (!dragging_) {
    scrollTimer_.stop();
    return;
  }
  const QRect client = viewport()->rect();
  // The two axes are tested apart, so a mouse beyond a corner scrolls diagonally.
  if (lastMouse_.x() > client.right()) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  if (lastMouse_.x() < client.left()) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (lastMouse_.y() > client.bottom()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  if (lastMouse_.y() < client.top()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  // The moving corner follows the scrolled page.
  if (doc_ && doc_->imageObj()) {
    const kit::ImageInfo& info = doc_->imageObj()->info;
    // Worked out after the bars have moved: the same window position now lies over another image
    // point, so the band grows without a mouse move.
    QPoint p = ImagePoint(lastMouse_);
    p.setX(std::clamp(p.x(), 0, info.width - 1));
    p.setY(std::clamp(p.y(), 0, info.height - 1));
    band_ = QRect(QPoint(std::min(anchor_.x(), p.x()), std::min(anchor_.y(), p.y())),
                  QSize(std::abs(p.x() - anchor_.x()), std::abs(p.y() - anchor_.y())));
  }
  viewport()->update();
}

void CImdemoView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  scrollTimer_.stop();
  const int area = band_.width() * band_.height();
  // Four image pixels or fewer, such as 2 x 2, count as a click and keep the earlier selection. A
  // band at 10, 20 of 30 x 40 is stored as 10, 20, 40, 60.
  if (area > 4) {
    gSelection = {band_.left(), band_.top(), band_.left() + band_.width(), band_.top() + band_.height()};
  }
  band_ = {};
  viewport()->update();
  if (doc_) doc_->host().commandStatesChanged();
}

void CImdemoView::wheelEvent(QWheelEvent* event) {
  // Accepted in every case, so the event does not go on to the parent window.
  event->accept();
  if (!doc_) return;
  const int dy = event->angleDelta().y();
  if (event->modifiers() & Qt::ControlModifier) {
    if (dy != 0) {
      fit_ = Fit::None;
      ZoomAround(dy > 0 ? zoom_ * kZoomStep : zoom_ / kZoomStep, event->position());
    }
    return;
  }
  // Without Ctrl the view does not scroll by itself; the event is only offered to the host.
  if (dy != 0) doc_->host().handleMouseMenu(dy > 0 ? MouseMenuEvent::WheelUp : MouseMenuEvent::WheelDown);
}

void CImdemoView::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    switch (event->key()) {
      case Qt::Key_Plus:
      // On many keyboards plus is Shift with the equals key, so Ctrl with that key zooms in with
      // or without Shift.
      case Qt::Key_Equal: ZoomIn(); break;
      case Qt::Key_Minus: ZoomOut(); break;
      case Qt::Key_0: ActualSize(); break;
      case Qt::Key_1: FitPage(); break;
      case Qt::Key_2: FitWidth(); break;
      // The base class decides about other keys, so the accept below is skipped for them.
      default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
    return;
  }
  switch (event->key()) {
    case Qt::Key_Left: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_Up: verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  event->accept();
}

// ---- Clipboard ---------------------------------------------------------------------

void CImdemoView::OnCopy() {
  kit::KitImage* img = doc_ ? doc_->kitImage() : nullptr;
  if (!img) return;
  if (!gSelection.isEmpty()) {
    // Right and bottom are exclusive, so plain differences give the size.
    const kit::Rect rect{gSelection.left, gSelection.top, gSelection.right - gSelection.left,
                         gSelection.bottom - gSelection.top};
    kit::ImgHandle part = kit::ImgCopy(img, rect.width, rect.height, &rect, kit::kCopyExact);
    if (part) kit::ImgClipboardPut(part.get());
  } else {
    kit::ImgClipboardPut(img);
  }
  if (doc_) doc_->host().commandStatesChanged();
}

void CImdemoView::OnCut() {
  if (!doc_) return;
  // Takes the whole image, whatever is selected, and does so before the window closes, since the
  // document may not outlive it.
  if (kit::KitImage* img = doc_->kitImage()) kit::ImgClipboardPut(img);
  doc_->host().commandStatesChanged();
  if (QMdiSubWindow* sub = doc_->window()) sub->close();
}

// ---- Printing ------------------------------------------------------------------------

QRect CImdemoView::PrintTarget(int width, int height, int xPelsPerMeter, int yPelsPerMeter, int printerDpiX,
                               int printerDpiY) {
  // An unset resolution of 0 becomes 200, which also keeps zero out of the divisions below.
  auto dpi = [](int ppm) {
    // Rounded up, but a stored 11811 (300.00006 dpi) is 300 dpi, not 301:
    // the tolerance keeps the page at its true size.
    int d = static_cast<int>(std::ceil(ppm * 0.025400050800101603 - 1e-3));
    return d < 2 ? 200 : d;
  };
  // Each axis uses its own resolution, so pages with oblong pixels keep their shape. 1700 pixels
  // at 7874 per metre count as 200 dpi and give 5100 units on a 600 dpi printer.
  const double w = static_cast<double>(width) / dpi(xPelsPerMeter) * printerDpiX;
  const double h = static_cast<double>(height) / dpi(yPelsPerMeter) * printerDpiY;
  return QRect(0, 0, static_cast<int>(w), static_cast<int>(h));
}

QRect CImdemoView::FitToPaper(const QRect& target, const QSize& paper) {
  if (target.width() <= paper.width() && target.height() <= paper.height()) return target;
  if (target.width() <= 0 || target.height() <= 0) return target;
  // One scale for both sides keeps the proportions: 6000 x 3000 on paper of 4800 x 6000 gives 0.8,
  // so 4800 x 2400.
  const double scale = std::min(double(paper.width()) / target.width(), double(paper.height()) / target.height());
  return QRect(target.topLeft(), QSize(std::max(1, int(target.width() * scale)),
                                       std::max(1, int(target.height() * scale))));
}

std::vector<QRect> CImdemoView::PrintPages(QPrinter& printer, int from, int to) {
  std::vector<QRect> printed;
  if (!doc_ || !doc_->imageObj() || !doc_->imageObj()->hasImage()) return printed;
  CImageObj* obj = doc_->imageObj();
  const int count = std::max(1, obj->pageCount);
  // FROM is settled first because it is the lower bound for TO. With five pages, 0 to 99 becomes 1
  // to 5, and 4 to 2 becomes 4 to 4.
  from = std::clamp(from, 1, count);
  to = std::clamp(to, from, count);
  QPainter painter;
  if (!painter.begin(&printer)) {
    doc_->host().messageBox("The printer cannot be opened.");
    return printed;
  }
  // What the printer can print on, in device units from the painter's origin.
  const QSize paper = printer.pageLayout().paintRectPixels(printer.resolution()).size();
  for (int n = from; n <= to; ++n) {
    // Beginning the painter has already opened the first sheet.
    if (n > from) printer.newPage();
    int remembered = -1;
    // Printing goes through the document's current page, so another page is switched in and the
    // old one put back afterwards. Here n counts from 1, the document from 0.
    if (obj->currentPage() != n - 1) {
      remembered = obj->currentPage();
      doc_->SetPage(n - 1);
    }
    // Read after SetPage, since size and resolution can differ from page to page.
    const kit::ImageInfo& info = obj->info;
    // True size where it fits; a page larger than the paper (a photo of
    // few dots per inch) is shrunk to it rather than cut off.
    const QRect target = FitToPaper(PrintTarget(info.width, info.height, info.xPelsPerMeter,
                                                info.yPelsPerMeter, printer.logicalDpiX(),
                                                printer.logicalDpiY()),
                                    paper);
    kit::ImgPrint(painter, obj->kitImage.get(), QRectF(target));
    printed.push_back(target);
    if (remembered >= 0) doc_->SetPage(remembered);
    doc_->host().setStatusText(QString("Page %1").arg(n));
  }
  painter.end();
  return printed;
}

void CImdemoView::OnPrint() {
  if (!doc_ || !doc_->imageObj()) return;
  QPrinter& printer = ProgramPrinter();
  QPrintDialog dialog(&printer, this);
  dialog.setMinMax(1, std::max(1, doc_->imageObj()->pageCount));
  if (dialog.exec() != QDialog::Accepted) return;
  int from = printer.fromPage(), to = printer.toPage();
  // Qt reports 0 when no page range was set, which here means all pages.
  if (from == 0) {
    from = 1;
    to = std::max(1, doc_->imageObj()->pageCount);
  }
  PrintPages(printer, from, to);
}

void CImdemoView::OnPrintPreview() {
  if (!doc_ || !doc_->imageObj()) return;
  QPrintPreviewDialog dialog(&ProgramPrinter(), this);
  // The preview can ask again, for instance after a change of paper, so each request draws the
  // whole document anew.
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter* printer) { PrintPages(*printer, 1, std::max(1, doc_ ? doc_->imageObj()->pageCount : 1)); });
  dialog.exec();
}

// ---- Commands --------------------------------------------------------------------------

bool CImdemoView::onCommand(int id) {
  using namespace cmd;
  switch (id) {
    case kCopy: OnCopy(); return true;
    case kCut: OnCut(); return true;
    case kPrint: OnPrint(); return true;
    case kPrintPreview: OnPrintPreview(); return true;
    case kScrollLeft: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); return true;
    case kScrollRight: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); return true;
    case kScrollUp: verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); return true;
    case kScrollDown: verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); return true;
    default: return false;
  }
}

// The ids must stay in step with onCommand. The state does not depend on an image being there; the
// handlers test that themselves.
std::optional<CommandState> CImdemoView::commandState(int id) const {
  using namespace cmd;
  switch (id) {
    case kCopy:
    case kCut:
    case kPrint:
    case kPrintPreview:
    case kScrollLeft:
    case kScrollRight:
    case kScrollUp:
    case kScrollDown: return CommandState{true, false};
    default: return std::nullopt;
  }
}

}  // namespace pagora
