// The pipeline's page windows: each page becomes an image document of the
// host, opened maximised, and the pipeline image. Accessible mode keeps one
// such window: the one opened last with replaceLast is closed when the next
// one opens. GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <string>

#include "acquire/DocumentHost.h"
#include "acquire/imagingkit/ImagingKit.h"

namespace pagora {

class CImdemoDoc;

class PageWindows {
 public:
  // HOST must outlive this object.
  explicit PageWindows(DocumentHost& host) : host_(host) {}

  void Show(kit::ImgHandle page, const std::string& caption, bool replaceLast);

  // The page window opened last in accessible mode (none once it closed).
  CImdemoDoc* lastAccessiblePage() const;

 private:
  DocumentHost& host_;
  QPointer<QObject> lastAccessible_;
};

}  // namespace pagora
