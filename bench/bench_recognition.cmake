# StartRecognition against the tesseract command on the same page and data.
target_link_libraries(${name} PRIVATE pagora_pipeline PkgConfig::LEPTONICA)
target_compile_definitions(${name} PRIVATE PAGORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
