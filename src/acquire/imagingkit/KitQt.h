// The kit's doors to Qt for the rooms that show, print and paste pages: Qt
// images in and out, drawing. Processing rooms use ImagingKit.h alone, which
// names no Qt type.
#pragma once

#include "acquire/imagingkit/ImagingKit.h"

class QImage;
class QPainter;
class QRectF;

namespace pagora::kit {

// A new image from a Qt image (the "From bitmap" of the description, and the
// clipboard's form). Mono images become 1-bit, indexed 8-bit keep their
// palette (grey tables give grey pages), images with alpha become 32-bit,
// others 24-bit. The dots-per-metre of the QImage become the resolution.
ImgHandle ImgFromBitmap(const QImage& image);

// A Qt image of the current page (top-down; a vector image is rendered at
// its natural size). Null QImage for none.
QImage ImgToQImage(const KitImage* img);

// Draws the current page stretched into TARGET (painter coordinates),
// smooth-scaled when reduced. A vector image is rendered at that size.
// Draws nothing for none or unloaded pixels. Printing uses the same call
// with a QPainter on a QPrinter.
void ImgDraw(QPainter& painter, const KitImage* img, const QRectF& target);
inline void ImgPrint(QPainter& painter, const KitImage* img, const QRectF& target) {
  ImgDraw(painter, img, target);
}

}  // namespace pagora::kit
