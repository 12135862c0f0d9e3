# The imaging kit's file loading beside Leptonica's pixRead and pdftoppm.
target_link_libraries(${name} PRIVATE pagora_imagingkit PkgConfig::LEPTONICA)
