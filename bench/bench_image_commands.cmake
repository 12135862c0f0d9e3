# The image commands beside the nearest Leptonica or OpenCV call.
target_link_libraries(${name} PRIVATE pagora_pipeline PkgConfig::LEPTONICA OpenMP::OpenMP_CXX
                      opencv_imgproc opencv_core)
target_include_directories(${name} SYSTEM PRIVATE /usr/include/opencv4)
