// `pagora scan` as a user runs it, with SANE's own backends chosen by a
// SANE_CONFIG_DIR of the test's: a real page through the file reader reads
// as `pagora read` reads the same image; the scanners are listed; each
// failure of the device has its own words and exit status.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <fstream>
#include <string>

#include "../app/RunPagora.h"

namespace {

class ScanCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pagora-scan-cli-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    config_ = root_ / "config";
    fs::create_directories(config_ / "pagora");
    fs::permissions(config_ / "pagora", fs::perms::owner_all);
    sane_ = root_ / "sane";
    fs::create_directories(sane_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void Backends(const std::string& dll, const std::string& testConf = "geometry_max 300\n") {
    std::ofstream(sane_ / "dll.conf") << dll;
    std::ofstream(sane_ / "test.conf") << testConf;
  }
  void ScannerIni(const std::string& text) { std::ofstream(config_ / "pagora" / "scanner.ini") << text; }

  ControlledRun Run(const std::vector<std::string>& args) {
    RunOptions o;
    o.env = {"SANE_CONFIG_DIR=" + sane_.string(), "HOME=" + root_.string(), "OMP_THREAD_LIMIT=1"};
    o.seconds = 240;
    return RunPagoraWith(args, config_, o);
  }

  // A grey PNM of the shared page NAME for the file reader.
  std::string PagePnm(const std::string& name) {
    PIX* pix = pixRead((std::string(PAGORA_TESTDATA) + "/" + name).c_str());
    EXPECT_NE(pix, nullptr);
    PIX* grey = pixConvertTo8(pix, 0);
    const std::string path = (root_ / (name + ".pgm")).string();
    EXPECT_EQ(pixWrite(path.c_str(), grey, IFF_PNM), 0);
    pixDestroy(&grey);
    pixDestroy(&pix);
    return path;
  }

  fs::path root_, config_, sane_;
};

TEST_F(ScanCommand, ARealPageReadsAsPagoraReadReadsTheSameImage) {
  Backends("pnm\n");
  for (const char* name : {"lucasta-frag.jpg", "eurotext.tif"}) {
    const std::string pnm = PagePnm(name);
    ScannerIni("[Scanner]\nDevice=pnm:0\n[Options]\nfilename=" + pnm + "\n");
    // The remembered scanner, opened by its name.
    const ControlledRun scan = Run({"scan"});
    const ControlledRun read = Run({"read", pnm});
    ASSERT_EQ(scan.exitCode, 0) << name << ": " << scan.err;
    ASSERT_EQ(read.exitCode, 0) << name << ": " << read.err;
    EXPECT_GT(scan.out.size(), 200u) << name;
    EXPECT_EQ(scan.out, read.out) << name;
    EXPECT_NE(scan.err.find("page 1 scanned"), std::string::npos) << scan.err;
    EXPECT_NE(scan.err.find("scanning page 1: 100%"), std::string::npos) << scan.err;
  }
  // The same through --device and into a file.
  const std::string pnm = PagePnm("lucasta-frag.jpg");
  ScannerIni("[Options]\nfilename=" + pnm + "\n");
  const fs::path out = root_ / "page.txt";
  const ControlledRun scan = Run({"scan", "--device", "pnm:0", "--text", out.string()});
  ASSERT_EQ(scan.exitCode, 0) << scan.err;
  std::ifstream in(out);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Journals of Parliament"), std::string::npos) << text;
}

TEST_F(ScanCommand, ListsTheScannersOrSaysThereIsNone) {
  Backends("test\npnm\n");
  ControlledRun run = Run({"scan", "--list"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("test:0\tNoname\tfrontend-tester\tvirtual device\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("pnm:1\tNoname\tPNM file reader\tvirtual device\n"), std::string::npos) << run.out;
  Backends("");
  run = Run({"scan", "--list"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("No scanner was found"), std::string::npos) << run.err;
  run = Run({"scan"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("No scanner was found"), std::string::npos) << run.err;
}

TEST_F(ScanCommand, EachFailureOfTheDeviceHasItsOwnWords) {
  // A small bed: the test backend's reader has sent its whole page into its
  // pipe before the failure comes, so it ends by itself (its asynchronous
  // cancel while it still works can leave the dynamic loader locked).
  Backends("test\n", "geometry_max 20\n");
  struct Case {
    const char* status;
    const char* words;
  } cases[] = {
      {"SANE_STATUS_JAMMED", "The paper is jammed in the scanner"},
      {"SANE_STATUS_NO_DOCS", "There is no page in the document feeder"},
      {"SANE_STATUS_COVER_OPEN", "The scanner cover is open"},
      {"SANE_STATUS_DEVICE_BUSY", "The scanner is busy"},
      {"SANE_STATUS_IO_ERROR", "The scanner could not be reached"},
      {"SANE_STATUS_INVAL", "The scanner refused the scan settings"},
      // (An early end of data is left to the room's own tests: the test
      // backend then kills its reader thread at any point, which can leave
      // the dynamic loader locked and the program's exit hanging.)
  };
  for (const Case& c : cases) {
    ScannerIni(std::string("[Options]\nread-return-value=") + c.status + "\n");
    const ControlledRun run = Run({"scan", "--device", "test:0"});
    EXPECT_EQ(run.exitCode, 1) << c.status;
    EXPECT_EQ(run.out, "") << c.status;
    EXPECT_NE(run.err.find(c.words), std::string::npos) << c.status << ": " << run.err;
    EXPECT_EQ(run.err.find("page 1 scanned"), std::string::npos) << c.status;
  }
}

TEST_F(ScanCommand, WrongUseIsTold) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"scan", "--device"}, {"scan", "--colour"}, {"scan", "page.png"}}) {
    const ControlledRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << args.back();
    EXPECT_NE(run.err.find("usage: pagora scan"), std::string::npos) << run.err;
  }
}

}  // namespace
