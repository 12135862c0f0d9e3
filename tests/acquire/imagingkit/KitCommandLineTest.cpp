// Image files the kit opens, read by the real pagora program from the
// command line, where no window (and so no Qt GUI application) exists.
#include <gtest/gtest.h>

#include <fstream>

#include "../../app/RunPagora.h"

namespace {

class KitCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pagora-kit-cmd-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // As a user runs it from a terminal: no platform chosen, no display.
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  fs::path dir_;
};

// SVG text is laid out through Qt's font database, which a command-line
// run once lacked: the process aborted.
TEST_F(KitCommandLine, SvgWithTextIsReadAndOriented) {
  const std::string svg = Write(
      "words.svg",
      "<svg xmlns='http://www.w3.org/2000/svg' width='900' height='300'><rect width='900' height='300' "
      "fill='white'/><text x='30' y='170' font-size='90' font-family='DejaVu Sans'>Hello world</text></svg>");
  const ProgramRun read = RunPagora({"read", svg, "--language", "English"}, dir_ / "config");
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_NE(read.out.find("Hello"), std::string::npos) << read.out;
  const ProgramRun orient = RunPagora({"orient", svg}, dir_ / "config");
  ASSERT_EQ(orient.exitCode, 0) << orient.err;
  EXPECT_EQ(orient.out, "0\n");
  const ProgramRun info = RunPagora({"info", svg}, dir_ / "config");
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_EQ(info.out, "page 1/1: 900 x 300, 24 bit, 0 dpi\n");
}

}  // namespace
