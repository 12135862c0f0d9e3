// The scanner room against real SANE backends started by the tests: the
// test backend (geometry, modes, feeder, cancel, injected statuses), the
// network backend over a saned of the test's own (a device that stops or
// vanishes under the reader) and the pnm backend (a real page, pixel for
// pixel).
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "SaneRig.h"
#include "acquire/scanner/SaneScanner.h"

using namespace pagora;
using namespace pagora::scanner;
using namespace pagora::scanner::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Outcome {
  bool finished = false;
  ScanStatus status = ScanStatus::Failed;
  std::string detail;
  int pagesCounted = 0;
  std::vector<kit::ImgHandle> pages;
  std::vector<ScanState> states;
  std::vector<DeviceInfo> devices;
  int progress = 0;
  Clock::duration took{};
};

// Takes the events of request ID until it finishes (or TIMEOUT passes).
// WHENREADING runs once, when the first data of the first page has come.
Outcome Collect(SaneScanner& s, int id, std::chrono::milliseconds timeout,
                const std::function<void()>& whenReading = {}) {
  Outcome o;
  const auto start = Clock::now();
  bool readingSeen = false;
  while (Clock::now() - start < timeout) {
    std::optional<ScanEvent> e = s.WaitEvent(100ms);
    if (!e || e->request != id) continue;
    switch (e->kind) {
      case ScanEvent::Kind::State: o.states.push_back(e->state); break;
      case ScanEvent::Kind::Devices: o.devices = e->devices; break;
      case ScanEvent::Kind::Progress:
        ++o.progress;
        if (!readingSeen && whenReading) {
          readingSeen = true;
          whenReading();
        }
        break;
      case ScanEvent::Kind::Page: o.pages.push_back(std::move(e->image)); break;
      case ScanEvent::Kind::Finished:
        o.finished = true;
        o.status = e->status;
        o.detail = e->detail;
        o.pagesCounted = e->page;
        o.took = Clock::now() - start;
        return o;
    }
  }
  return o;
}

Outcome ScanOnce(const ScanRequest& r, std::chrono::milliseconds timeout = 60s) {
  SaneScanner s;
  return Collect(s, s.Scan(r), timeout);
}

ScanRequest TestDevice(const char* name = "test:0") {
  ScanRequest r;
  r.device = name;
  return r;
}

const std::string kFullBed = "geometry_max 300\n";
// The test backend at its slowest: a pause of 0.2 s after each buffer it
// passes on. A page of 600 dpi then takes minutes.
ScanRequest Slow(ScanRequest r) {
  r.dpi = 600;
  r.deviceOptions = {{"read-delay", "yes"}, {"read-delay-duration", "200000"}};
  return r;
}

}  // namespace

TEST(SaneScanner, TheLetterAreaAt300DpiInGreyClampedToTheBed) {
  struct Case {
    const char* what;
    std::string testConf;
    int width, height;
  } cases[] = {
      // 8.5 x 11 in at 300 dpi.
      {"a bed of 300 mm", kFullBed + "geometry_quant 0\n", 2550, 3300},
      // The same on the bed's steps of 1 mm: 216 x 279 mm.
      {"a bed of 300 mm in steps of 1 mm", kFullBed, 2551, 3295},
      // The test backend's own cap: 200 mm (2362 pixels) each way.
      {"the default bed of 200 mm", "", 2362, 2362},
  };
  for (const Case& c : cases) {
    SaneConfig config("test\n", c.testConf);
    Outcome o = ScanOnce(TestDevice());
    ASSERT_TRUE(o.finished) << c.what;
    EXPECT_EQ(o.status, ScanStatus::Ok) << c.what << ": " << o.detail;
    ASSERT_EQ(o.pages.size(), 1u) << c.what;
    const kit::ImageInfo info = kit::ImgInfo(o.pages[0].get());
    EXPECT_NEAR(info.width, c.width, 1) << c.what;
    EXPECT_NEAR(info.height, c.height, 1) << c.what;
    EXPECT_EQ(info.bitCount, 8) << c.what;
    EXPECT_EQ(info.xPelsPerMeter, 11811) << c.what;  // 300 dpi
    EXPECT_GT(o.progress, 0) << c.what;
    // The states in their order, once each.
    const std::vector<ScanState> expected = {
        ScanState::Opening,  ScanState::Open,         ScanState::SettingOptions, ScanState::Starting,
        ScanState::GettingParameters, ScanState::Reading, ScanState::PageComplete};
    std::vector<ScanState> got;
    for (ScanState st : o.states)
      if (st != ScanState::Idle) got.push_back(st);
    EXPECT_EQ(got, expected) << c.what;
  }
}

TEST(SaneScanner, ThreePassColourIsTheSamePageAsOnePass) {
  const std::string colour = kFullBed + "mode Color\ntest-picture \"Color pattern\"\n";
  ScanRequest r = TestDevice();
  r.preferGrey = false;
  r.dpi = 50;  // a small page is enough to compare
  kit::ImgHandle onePass, threePass;
  {
    SaneConfig config("test\n", colour);
    Outcome o = ScanOnce(r);
    ASSERT_EQ(o.status, ScanStatus::Ok) << o.detail;
    ASSERT_EQ(o.pages.size(), 1u);
    onePass = std::move(o.pages[0]);
  }
  {
    SaneConfig config("test\n", colour);
    r.deviceOptions = {{"three-pass", "yes"}};
    Outcome o = ScanOnce(r);
    ASSERT_EQ(o.status, ScanStatus::Ok) << o.detail;
    ASSERT_EQ(o.pages.size(), 1u);
    threePass = std::move(o.pages[0]);
    // One start per colour.
    EXPECT_EQ(std::count(o.states.begin(), o.states.end(), ScanState::Starting), 3);
  }
  const kit::ImageInfo a = kit::ImgInfo(onePass.get()), b = kit::ImgInfo(threePass.get());
  ASSERT_EQ(a.bitCount, 24);
  ASSERT_EQ(b.bitCount, 24);
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  EXPECT_EQ(std::memcmp(kit::ImgPixels(onePass.get()), kit::ImgPixels(threePass.get()),
                        std::size_t(a.stride()) * a.height),
            0);
  // The pattern has colour in it: the three planes really differ.
  const std::uint8_t* p = kit::ImgPixels(onePass.get());
  bool coloured = false;
  for (int i = 0; i + 2 < a.stride() * a.height && !coloured; i += 3) coloured = p[i] != p[i + 1] || p[i] != p[i + 2];
  EXPECT_TRUE(coloured);
}

TEST(SaneScanner, AHandScannerPageOfUnknownHeight) {
  SaneConfig config("test\n", kFullBed + "hand-scanner true\n");
  Outcome o = ScanOnce(TestDevice());
  ASSERT_EQ(o.status, ScanStatus::Ok) << o.detail;
  ASSERT_EQ(o.pages.size(), 1u);
  const kit::ImageInfo info = kit::ImgInfo(o.pages[0].get());
  EXPECT_NEAR(info.width, 1299, 1);  // the hand scanner's fixed 11 cm
  EXPECT_GT(info.height, 0);
}

TEST(SaneScanner, AFeederGivesItsPagesOneByOneUntilItIsEmpty) {
  SaneConfig config("test\n", kFullBed);
  ScanRequest r = TestDevice();
  r.source = "Automatic Document Feeder";
  r.dpi = 50;
  SaneScanner s;
  Outcome o = Collect(s, s.Scan(r), 60s);
  ASSERT_TRUE(o.finished);
  // The test backend's feeder holds ten sheets.
  EXPECT_EQ(o.status, ScanStatus::Ok) << o.detail;
  EXPECT_EQ(o.pages.size(), 10u);
  EXPECT_EQ(o.pagesCounted, 10);
  // A flatbed gives its one page.
  r.source = "Flatbed";
  Outcome flatbed = Collect(s, s.Scan(r), 60s);
  EXPECT_EQ(flatbed.status, ScanStatus::Ok) << flatbed.detail;
  EXPECT_EQ(flatbed.pages.size(), 1u);
}

TEST(SaneScanner, EachInjectedStatusEndsTheScanWithItsOwnStatusAndNoPage) {
  struct Case {
    const char* code;
    ScanStatus expected;
  } cases[] = {
      {"SANE_STATUS_JAMMED", ScanStatus::Jammed},
      {"SANE_STATUS_NO_DOCS", ScanStatus::NoDocuments},
      {"SANE_STATUS_COVER_OPEN", ScanStatus::CoverOpen},
      {"SANE_STATUS_DEVICE_BUSY", ScanStatus::DeviceBusy},
      {"SANE_STATUS_IO_ERROR", ScanStatus::IoError},
      {"SANE_STATUS_INVAL", ScanStatus::Invalid},
      {"SANE_STATUS_NO_MEM", ScanStatus::NoMemory},
      {"SANE_STATUS_ACCESS_DENIED", ScanStatus::AccessDenied},
      {"SANE_STATUS_UNSUPPORTED", ScanStatus::Unsupported},
      // An end of data before the page's lines: incomplete, never a page.
      {"SANE_STATUS_EOF", ScanStatus::PageIncomplete},
  };
  for (const Case& c : cases) {
    // A small bed: the backend's reader has sent its whole page into its
    // pipe before the failure, so it ends by itself (the backend cancels a
    // reader still at work asynchronously, which can leave the dynamic
    // loader locked for the rest of the process).
    SaneConfig config("test\n", "geometry_max 20\n");
    ScanRequest r = TestDevice();
    r.deviceOptions = {{"read-return-value", c.code}};
    Outcome o = ScanOnce(r);
    ASSERT_TRUE(o.finished) << c.code;
    EXPECT_EQ(o.status, c.expected) << c.code << " gave " << StatusName(o.status) << ": " << o.detail;
    EXPECT_TRUE(o.pages.empty()) << c.code;
  }
}

TEST(SaneScanner, NoScannerAndAnUnknownNameSayNoScannerFound) {
  {
    SaneConfig config("", "");
    Outcome o = ScanOnce(ScanRequest{});
    EXPECT_EQ(o.status, ScanStatus::NoScannerFound) << o.detail;
  }
  {
    SaneConfig config("test\n", kFullBed);
    Outcome o = ScanOnce(TestDevice("nosuchbackend:0"));
    EXPECT_EQ(o.status, ScanStatus::NoScannerFound) << o.detail;
    // Without a name the first scanner listed is used.
    ScanRequest first;
    first.dpi = 50;
    Outcome any = ScanOnce(first);
    EXPECT_EQ(any.status, ScanStatus::Ok) << any.detail;
    EXPECT_EQ(any.pages.size(), 1u);
  }
}

TEST(SaneScanner, ListingGivesLocalDevicesFirstThenTheWholeList) {
  SaneConfig config("test\npnm\n", "number_of_devices 2\n");
  SaneScanner s;
  const int id = s.List();
  std::vector<std::vector<DeviceInfo>> lists;
  std::vector<bool> complete;
  std::optional<ScanStatus> status;
  for (auto start = Clock::now(); !status && Clock::now() - start < 30s;) {
    std::optional<ScanEvent> e = s.WaitEvent(100ms);
    if (!e || e->request != id) continue;
    if (e->kind == ScanEvent::Kind::Devices) {
      lists.push_back(e->devices);
      complete.push_back(e->listComplete);
    }
    if (e->kind == ScanEvent::Kind::Finished) status = e->status;
  }
  ASSERT_EQ(status, ScanStatus::Ok);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(complete, (std::vector<bool>{false, true}));
  std::vector<std::string> names;
  for (const DeviceInfo& d : lists.back()) {
    names.push_back(d.name);
    if (d.name == "test:0") EXPECT_EQ(d.model, "frontend-tester");
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"pnm:0", "pnm:1", "test:0", "test:1"}));
}

TEST(SaneScanner, CancelEndsAScanAtOnce) {
  // A page that would take hours at this pace.
  SaneConfig config("test\n", kFullBed);
  SaneScanner s;
  Clock::time_point cancelledAt;
  const int id = s.Scan(Slow(TestDevice()));
  Outcome o = Collect(s, id, 30s, [&] {
    cancelledAt = Clock::now();
    s.Cancel();
  });
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.status, ScanStatus::Cancelled) << o.detail;
  EXPECT_TRUE(o.pages.empty());
  // Ended well before the page could have been read (it takes hours).
  EXPECT_LT(Clock::now() - cancelledAt, 5s);
  // The room goes on: the next scan works.
  ScanRequest quick = TestDevice("test:1");
  quick.dpi = 50;
  std::this_thread::sleep_for(300ms);
  Outcome next = Collect(s, s.Scan(quick), 60s);
  EXPECT_EQ(next.status, ScanStatus::Ok) << next.detail;
}

TEST(SaneScanner, DeviceOptionsAreSetByTheirTypes) {
  SaneConfig config("test\n", kFullBed);
  ScanRequest r = TestDevice();
  r.dpi = 50;
  // A string list, a boolean and a fixed-point range.
  r.deviceOptions = {{"test-picture", "Solid white"}, {"read-limit", "yes"}, {"read-limit-size", "4096"},
                     {"br-x", "50"}};
  Outcome o = ScanOnce(r);
  ASSERT_EQ(o.status, ScanStatus::Ok) << o.detail;
  ASSERT_EQ(o.pages.size(), 1u);
  const kit::ImageInfo info = kit::ImgInfo(o.pages[0].get());
  // The program's area comes after the device's options and wins: 216 mm.
  EXPECT_NEAR(info.width, 425, 1);
  EXPECT_EQ(kit::ImgPixels(o.pages[0].get())[0], 255);  // white, not the default black
}

TEST(SaneScanner, ARealPageThroughTheFileReaderArrivesPixelForPixel) {
  PIX* source = pixRead(PAGORA_TESTDATA "/lucasta-frag.jpg");
  ASSERT_NE(source, nullptr);
  PIX* grey = pixConvertTo8(source, 0);
  const std::filesystem::path folder = MakeTempFolder("pagora-pnm");
  const std::string pnm = (folder / "page.pgm").string();
  ASSERT_EQ(pixWrite(pnm.c_str(), grey, IFF_PNM), 0);
  SaneConfig config("pnm\n", "");
  ScanRequest r;
  r.device = "pnm:0";
  r.deviceOptions = {{"filename", pnm}};
  Outcome o = ScanOnce(r);
  ASSERT_EQ(o.status, ScanStatus::Ok) << o.detail;
  ASSERT_EQ(o.pages.size(), 1u);
  kit::PixPtr scanned = kit::ImgToPix(o.pages[0].get());
  ASSERT_TRUE(scanned);
  l_int32 same = 0;
  pixEqual(scanned.get(), grey, &same);
  EXPECT_TRUE(same);
  pixDestroy(&grey);
  pixDestroy(&source);
  std::filesystem::remove_all(folder);
}

TEST(SaneScanner, ADeviceThatStopsSendingIsGivenUpAndTheRoomStaysUsable) {
  SanedServer server(kFullBed);
  ASSERT_TRUE(server.running());
  SaneConfig config("net\n", "");
  WriteText(config.dir() / "net.conf", "connect_timeout = 5\n" + server.address() + "\n");
  SaneScanner s;
  ScanRequest r;
  r.device = server.device();
  r = Slow(r);
  r.stallTimeout = 1500ms;
  Clock::time_point stoppedAt;
  Outcome o = Collect(s, s.Scan(r), 30s, [&] {
    server.Stop();
    stoppedAt = Clock::now();
  });
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.status, ScanStatus::Stalled) << o.detail;
  EXPECT_TRUE(o.pages.empty());
  const auto waited = Clock::now() - stoppedAt;
  EXPECT_GE(waited, 1400ms);
  EXPECT_LT(waited, 5s);
  // While the stopped backend still holds its call, a new scan is told at once.
  Outcome busy = Collect(s, s.Scan(r), 2s);
  ASSERT_TRUE(busy.finished);
  EXPECT_EQ(busy.status, ScanStatus::DeviceBusy);
  // The server goes away: the backend's call returns and the room takes
  // requests again (a scan of the gone server now fails on its own terms).
  server.Kill();
  std::optional<ScanStatus> again;
  for (auto start = Clock::now(); Clock::now() - start < 20s;) {
    Outcome next = Collect(s, s.Scan(r), 10s);
    if (next.finished && next.status != ScanStatus::DeviceBusy) {
      again = next.status;
      break;
    }
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(again);
  EXPECT_NE(*again, ScanStatus::Ok);
}

TEST(SaneScanner, TheDefaultStallTimeIsTenSeconds) {
  SanedServer server(kFullBed);
  ASSERT_TRUE(server.running());
  SaneConfig config("net\n", "");
  WriteText(config.dir() / "net.conf", server.address() + "\n");
  SaneScanner s;
  Clock::time_point stoppedAt;
  ScanRequest r;
  r.device = server.device();
  r = Slow(r);
  Outcome o = Collect(s, s.Scan(r), 30s, [&] {
    server.Stop();
    stoppedAt = Clock::now();
  });
  EXPECT_EQ(o.status, ScanStatus::Stalled) << o.detail;
  const auto waited = Clock::now() - stoppedAt;
  EXPECT_GE(waited, 9500ms);
  EXPECT_LE(waited, 11s);
  server.Kill();
}

// The network backend cannot tell a server that went away from one that is
// slow (it reads "no data yet" from the closed connection), so the stall
// watch is what ends the scan there; a local device that goes away gives an
// I/O error or an incomplete page.
TEST(SaneScanner, AScannerThatVanishesMidPageGivesAnErrorAndNoPage) {
  SanedServer server(kFullBed);
  ASSERT_TRUE(server.running());
  SaneConfig config("net\n", "");
  WriteText(config.dir() / "net.conf", server.address() + "\n");
  SaneScanner s;
  ScanRequest r;
  r.device = server.device();
  r = Slow(r);
  r.stallTimeout = 1500ms;
  Outcome o = Collect(s, s.Scan(r), 30s, [&] { server.Kill(); });
  ASSERT_TRUE(o.finished);
  EXPECT_TRUE(o.status == ScanStatus::IoError || o.status == ScanStatus::PageIncomplete ||
              o.status == ScanStatus::Stalled)
      << StatusName(o.status) << ": " << o.detail;
  EXPECT_TRUE(o.pages.empty());
}
