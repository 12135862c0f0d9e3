# Spawns the built program and the tesseract command; the program must be built.
add_dependencies(${name} pagora)
target_compile_definitions(${name} PRIVATE PAGORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                           PAGORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
