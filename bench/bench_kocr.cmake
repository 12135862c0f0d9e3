# K-OCR beside Tesseract's orientation detection on the same pages.
target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/kocr/PageFiles.cpp)
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/kocr)
target_link_libraries(${name} PRIVATE pagora_kocr PkgConfig::TESSERACT PkgConfig::LEPTONICA)
target_compile_definitions(${name} PRIVATE PAGORA_TESSDATA="${CMAKE_SOURCE_DIR}/data/tessdata")
