# cmake --install rules and the Debian packages (cpack -G DEB).
#
# The programs go to bin, the editor component to lib/pagora, and the files
# the program reads at run time to share/pagora (kocr, sounds, help,
# tessdata), where it finds them from its own location. Two components:
# "program" (everything but the trained data) and "tessdata" (the ~190 MB of
# legacy+LSTM trained data, the same for every architecture and changing far
# more rarely than the program), so the two Debian packages built from them
# are updated separately.

if(PAGORA_PROCESSING_ONLY)
  return()
endif()

install(TARGETS pagora tunewrap pagora-dewarp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(TARGETS pagora_editor LIBRARY DESTINATION ${PAGORA_INSTALL_MODULEDIR} COMPONENT program)

install(FILES
    ${CMAKE_SOURCE_DIR}/data/kocr/tix1 ${CMAKE_SOURCE_DIR}/data/kocr/tix2 ${CMAKE_SOURCE_DIR}/data/kocr/tix3
    ${CMAKE_SOURCE_DIR}/data/kocr/tix4 ${CMAKE_SOURCE_DIR}/data/kocr/tix5 ${CMAKE_SOURCE_DIR}/data/kocr/tix7 ${CMAKE_SOURCE_DIR}/data/kocr/tix9
  DESTINATION ${PAGORA_INSTALL_DATADIR}/kocr COMPONENT program)
# The cue sounds the build made (the dialog sounds only when the build found
# the sound theme).
install(DIRECTORY ${CMAKE_BINARY_DIR}/sounds/ DESTINATION ${PAGORA_INSTALL_DATADIR}/sounds
  COMPONENT program FILES_MATCHING PATTERN "*.wav")
get_target_property(pagora_program_dir pagora BINARY_DIR)
install(DIRECTORY ${pagora_program_dir}/ DESTINATION ${PAGORA_INSTALL_DATADIR}/help
  COMPONENT program FILES_MATCHING PATTERN "*.pdf" PATTERN "CMakeFiles" EXCLUDE PATTERN "*_autogen" EXCLUDE
  PATTERN "base" EXCLUDE PATTERN "tessdata" EXCLUDE)
# The trained data as the install script left it in data/tessdata; a build
# without it installs none (the program then says which language is missing).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/tessdata/ DESTINATION ${PAGORA_INSTALL_DATADIR}/tessdata
  COMPONENT tessdata FILES_MATCHING PATTERN "*.traineddata")

set(PAGORA_APP_ID org.pagora.Pagora)
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/${PAGORA_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/${PAGORA_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT program)
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/${PAGORA_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT program)

# Man pages, compressed as Debian wants them.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(pagora_man_pages pagora tunewrap pagora-dewarp)
set(pagora_man_outputs)
foreach(page IN LISTS pagora_man_pages)
  set(out ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${CMAKE_SOURCE_DIR}/data/man/${page}.1 > ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/data/man/${page}.1
    COMMENT "Compressing man page ${page}.1")
  list(APPEND pagora_man_outputs ${out})
endforeach()
add_custom_target(pagora_man_pages ALL DEPENDS ${pagora_man_outputs})
install(FILES ${pagora_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)

# The copyright file and the changelog Debian wants in every package.
set(pagora_changelog ${CMAKE_BINARY_DIR}/man/changelog.gz)
add_custom_command(OUTPUT ${pagora_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${CMAKE_SOURCE_DIR}/data/desktop/changelog > ${pagora_changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/desktop/changelog
  COMMENT "Compressing the changelog")
add_custom_target(pagora_changelog ALL DEPENDS ${pagora_changelog})
foreach(component program tessdata)
  set(doc_name pagora)
  if(component STREQUAL tessdata)
    set(doc_name pagora-tessdata)
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/copyright ${pagora_changelog}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${doc_name} COMPONENT ${component})
endforeach()

# Debian packages: pagora (the programs) and pagora-tessdata (architecture
# independent). dpkg-shlibdeps finds the libraries' packages; the programs
# the code starts or reads and the Qt platform plugins are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pagora)
set(CPACK_PACKAGE_VENDOR "Pagora developers")
set(PAGORA_PACKAGE_CONTACT "Pagora developers <pagora@example.org>" CACHE STRING
  "Maintainer of the Debian packages")
set(CPACK_PACKAGE_CONTACT "${PAGORA_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program tessdata)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/pagora/")
# xz on every core: the trained data alone is ~190 MB.
set(CPACK_THREADS 0)

# The trained data changes far more rarely than the program: a new program
# needs at least the data it was made with, not a copy of the same version.
set(PAGORA_TESSDATA_VERSION 0.1.0)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME pagora)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS
  "pagora-tessdata (>= ${PAGORA_TESSDATA_VERSION}), espeak-ng-data, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, lame")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS
  "pulseaudio | pipewire-pulse, qt6-wayland, sane-utils, hunspell-en-us, voikko-fi")
# Descriptions: the first line is the synopsis; CPack indents the rest.
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
"reading machine for blind and low-vision users
Pagora reads printed pages aloud: it captures a page from a document
camera, scanner, file, PDF or the clipboard, cleans it, turns it upright,
recognises the text and reads it, or shows it beside the image.
.
The package also holds tunewrap, a WAV to MP3 encoder dialog, and
pagora-dewarp, the page flattener for curved camera pages.")

set(CPACK_DEBIAN_TESSDATA_PACKAGE_NAME pagora-tessdata)
set(CPACK_DEBIAN_TESSDATA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_TESSDATA_DESCRIPTION
"trained data for the Pagora reading machine
Tesseract trained data with both the legacy and the LSTM recogniser for
English, French, German, Italian, Spanish, Portuguese, Swedish, Danish,
Norwegian, Dutch, Finnish and the orientation detector, which Pagora's
combined recognition mode needs.")
include(CPack)
