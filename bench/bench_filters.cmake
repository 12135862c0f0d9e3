# The page filters beside their peers: Leptonica's tiled Sauvola and
# OpenCV's cubic resize (OpenCV is installed only for this comparison).
target_link_libraries(${name} PRIVATE pagora_enhance PkgConfig::LEPTONICA OpenMP::OpenMP_CXX
                      opencv_imgproc opencv_core)
# System include: OpenCV's headers warn under C++20, and they are not ours.
target_include_directories(${name} SYSTEM PRIVATE /usr/include/opencv4)
