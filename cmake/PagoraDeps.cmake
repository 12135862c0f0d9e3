# Every third-party library of the project, found once here so that each room
# links the imported targets by name.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenMP REQUIRED COMPONENTS CXX)

pkg_check_modules(LEPTONICA REQUIRED IMPORTED_TARGET lept)

if(NOT PAGORA_PROCESSING_ONLY)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets PrintSupport DBus Svg Test)
  pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract)
  pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp)
  pkg_check_modules(ESPEAK_NG REQUIRED IMPORTED_TARGET espeak-ng)
  pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse libpulse-simple)
  pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
  pkg_check_modules(GSTREAMER REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0 gstreamer-video-1.0)
  pkg_check_modules(SANE REQUIRED IMPORTED_TARGET sane-backends)
  pkg_check_modules(HUNSPELL REQUIRED IMPORTED_TARGET hunspell)
  pkg_check_modules(VOIKKO REQUIRED IMPORTED_TARGET libvoikko)
  pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
endif()

if(PAGORA_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# pagora_include_root(TARGET): the room's own include folder. Headers are
# named from src/ ("enhance/Binarize.h"), but the folder a room exports holds
# only a link to that room's own source folder, so a room sees the headers of
# exactly the rooms it links and an include that goes the wrong way fails to
# build.
function(pagora_include_root target)
  file(RELATIVE_PATH room ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${room} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${room} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# pagora_room(NAME [QT] [LINKS ...] [PRIVATE_LINKS ...]): a static library of
# every .cpp in the calling folder (not its subfolders) with its own include
# folder; QT turns on Qt's moc for it. LINKS are the rooms and libraries its
# headers name, PRIVATE_LINKS those only its sources use.
function(pagora_room name)
  cmake_parse_arguments(ROOM "QT" "" "LINKS;PRIVATE_LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  if(ROOM_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  pagora_include_root(${name})
  target_link_libraries(${name} PUBLIC ${ROOM_LINKS} PRIVATE ${ROOM_PRIVATE_LINKS})
endfunction()

# pagora_test(NAME SOURCES... LINKS ... [NO_MAIN]): a GoogleTest binary
# registered with CTest; NO_MAIN for tests that bring their own main (Qt).
function(pagora_test name)
  cmake_parse_arguments(T "NO_MAIN" "" "SOURCES;LINKS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${T_LINKS} GTest::gtest GTest::gmock)
  if(NOT T_NO_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    PAGORA_TESTDATA="${PAGORA_TESTDATA}"
    PAGORA_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    PAGORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PAGORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${T_LABELS}")
endfunction()
