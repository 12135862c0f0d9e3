// A camera frame as a kit page: the still the preview hands to the reading
// pipeline and the command line saves.
#pragma once

#include "acquire/camera/FrameBuffer.h"
#include "acquire/imagingkit/ImagingKit.h"

namespace pagora::camera {

// A 24-bit kit image of FRAME (B,G,R; the kit's rows bottom-up, padded to
// whole 4-byte words, as the frame's own rows are). Empty for an empty frame.
kit::ImgHandle StillToKitImage(const Frame& frame);

}  // namespace pagora::camera
