# The page road (preparation, orientation, recognition by pieces) and the
# speech engine with espeak-ng, on the shared test pages.
target_link_libraries(${name} PRIVATE pagora_pipeline pagora_speech PkgConfig::LEPTONICA)
target_compile_definitions(${name} PRIVATE PAGORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
