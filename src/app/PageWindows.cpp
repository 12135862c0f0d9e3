/*
 * Opens a page as a new image document and makes it the pipeline image, first closing the window
 * it replaces when asked to.
 */
#include "app/PageWindows.h"

#include <QMdiSubWindow>

#include <memory>

#include "acquire/CImageObj.h"
#include "acquire/CImdemoDoc.h"

namespace pagora {

void PageWindows::Show(kit::ImgHandle page, const std::string& caption, bool replaceLast) {
  // The QPointer becomes null once its document is destroyed, so a window closed earlier is
  // skipped.
  if (replaceLast && lastAccessible_) {
    auto* last = static_cast<CImdemoDoc*>(lastAccessible_.data());
    if (QMdiSubWindow* w = last->window()) w->close();
  }
  auto obj = std::make_unique<CImageObj>(std::move(page));
  CImdemoDoc* doc = CImdemoDoc::CreateFromImage(host_, std::move(obj), QString::fromStdString(caption), true);
  if (doc == nullptr) return;
  SetPipelineImage(doc->kitImage());
  if (replaceLast) lastAccessible_ = doc;
}

CImdemoDoc* PageWindows::lastAccessiblePage() const {
  return static_cast<CImdemoDoc*>(lastAccessible_.data());
}

}  // namespace pagora
