// The camera over the real GStreamer: cameras of the in-process test
// provider and of cameras.conf, the format each is opened with, re-plugging,
// unplugging during capture, the device's controls and the still.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "TestCameras.h"
#include "acquire/camera/CCameraDS.h"
#include "base/Settings.h"

namespace pagora::camera {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PageCamera;
using testing::PatternCamera;
using testing::Plug;
using testing::Unplug;

// Events of a capture, gathered from the capture thread.
struct Events {
  // Guards the three fields below: the listener writes them on the capture thread while the test
  // thread polls through Has.
  std::mutex m;
  std::vector<CaptureEvent> seen;
  std::string opened, failure;
  // The returned function holds a plain pointer to this object, so an Events must stay alive and
  // in place until the capture it listens to has ended.
  CaptureListener listener() {
    return [this](CaptureEvent e, const std::string& detail) {
      std::lock_guard<std::mutex> lock(m);
      // Frame is recorded only the first time, so a long capture does not grow the list; other
      // events are appended each time they come, in order of arrival.
      if (e != CaptureEvent::Frame || std::find(seen.begin(), seen.end(), e) == seen.end()) seen.push_back(e);
      // Set under the same lock as the push above. A test that has seen Opened through Has
      // therefore finds the text already filled in.
      if (e == CaptureEvent::Opened) opened = detail;
      if (e == CaptureEvent::OpenFailed || e == CaptureEvent::Failed || e == CaptureEvent::Unplugged)
        failure = detail;
    };
  }
  bool Has(CaptureEvent e) {
    std::lock_guard<std::mutex> lock(m);
    return std::find(seen.begin(), seen.end(), e) != seen.end();
  }
  // Polls every 10 ms until the event was seen or the limit is over. The event is looked for
  // before the clock is read, so one that already came counts even with a limit of zero. Events
  // are not consumed: a second wait for the same one returns at once.
  bool WaitFor(CaptureEvent e, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!Has(e)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
};

// Gives each test its own configuration folder, named after process and test so that parallel runs
// do not share a cameras.conf or stored settings.
class CameraCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because the provider has to be known before a CCameraDS starts looking for
    // devices.
    testing::RegisterTestCameras();
    dir_ = fs::temp_directory_path() / ("pagora-camera-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "pagora");
    // Replaces the folder's mode rather than adding to it, so group and others have no access
    // whatever the umask was.
    fs::permissions(dir_, fs::perms::owner_all);
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    // The setting is shared by the whole process; without the reset an index chosen in one test
    // would steer the next.
    Settings().UVCCAM = 0;
  }
  void TearDown() override {
    // Plugged devices belong to the process, not to the test. One left behind would break the next
    // test's expected camera count.
    testing::UnplugAll();
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

std::vector<std::string> Names(const std::vector<CameraInfo>& cameras) {
  std::vector<std::string> n;
  for (const auto& c : cameras) n.push_back(c.name);
  return n;
}

TEST_F(CameraCapture, LargestFormatIsAskedForAndARefusalKeepsTheCurrentFormat) {
  struct Case {
    const char* caps;
    const char* opened;
  };
  // The second value is compared twice: with the detail text of the Opened event and with the size
  // of the still actually delivered.
  const std::vector<Case> cases = {
      {"video/x-raw,width=640,height=480,framerate=5/1;video/x-raw,width=2592,height=1944,framerate=5/1",
       "2592x1944"},
      // Asked for 1920 x 1200, which it does not have: its current format stays.
      {"video/x-raw,width=1920,height=1080,framerate=5/1;video/x-raw,width=1600,height=1200,framerate=5/1",
       "1920x1080"},
      // MJPEG only: decoded to frames of its largest size.
      {"image/jpeg,width=320,height=240,framerate=5/1;image/jpeg,width=800,height=600,framerate=5/1", "800x600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caps);
    // The block below ends before Unplug, so the camera object is gone by then, and each pass
    // starts with exactly one device, as the count check demands.
    GstDevice* d = Plug(PatternCamera("Pattern", c.caps, {{"device.serial", "P1"}}));
    {
      Events ev;  // outlives the camera's capture thread
      CCameraDS cam;
      ASSERT_EQ(cam.CameraCount(), 1);
      ASSERT_TRUE(cam.StartCapture(0, ev.listener()));
      ASSERT_TRUE(ev.WaitFor(CaptureEvent::Opened, 20s)) << ev.failure;
      EXPECT_EQ(ev.opened, c.opened);
      Frame f;
      ASSERT_TRUE(cam.TakeStill(f, 10000));
      // The reported size alone could be the one asked for; the still shows that frames of that
      // size really arrive.
      EXPECT_EQ(std::to_string(f.width) + "x" + std::to_string(f.height), c.opened);
      cam.StopCapture();
      // The state is read only after this bounded wait, since the capture thread may still be
      // finishing when StopCapture returns.
      EXPECT_TRUE(cam.WaitStopped(5s));
      EXPECT_EQ(cam.state(), CaptureState::Stopped);
    }
    Unplug(d);
  }
}

TEST_F(CameraCapture, ACameraThatRefusesEveryFormatFailsToOpenAndStops) {
  // Its element cannot make frames at all (caps no converter can meet).
  testing::TestCamera broken = PatternCamera("Broken", "video/x-raw,width=64,height=48");
  // The device still advertises raw 64 x 48 and is therefore listed; only its element disagrees.
  // The failure thus has to surface on opening, not while listing.
  broken.pipeline = "videotestsrc is-live=true ! capsfilter caps=\"video/x-bayer,width=64,height=48\"";
  Plug(broken);
  Events ev;  // outlives the camera's capture thread
  CCameraDS cam;
  ASSERT_EQ(cam.CameraCount(), 1);
  ASSERT_TRUE(cam.StartCapture(0, ev.listener()));
  // Waits for Stopped, the last event of a capture, instead of OpenFailed. After it no Opened can
  // follow, so its absence below is conclusive.
  ASSERT_TRUE(ev.WaitFor(CaptureEvent::Stopped, 30s));
  EXPECT_TRUE(ev.Has(CaptureEvent::OpenFailed));
  EXPECT_FALSE(ev.Has(CaptureEvent::Opened));
  Frame f;
  EXPECT_FALSE(cam.TakeStill(f, 0));
}

TEST_F(CameraCapture, SameNamedCamerasAndDeclaredOnesAreListedInOrder) {
  const std::string caps = "video/x-raw,width=320,height=240,framerate=5/1";
  Plug(PatternCamera("USB Camera", caps, {{"device.serial", "A"}}));
  Plug(PatternCamera("USB Camera", caps, {{"device.serial", "B"}}));
  // The first camera again through a second provider: one entry.
  Plug(PatternCamera("USB Camera (other provider)", caps, {{"device.serial", "A"}}));
  std::ofstream(dir_ / "pagora" / "cameras.conf")
      << "# declared cameras\n"
         "Pattern = videotestsrc is-live=true ! video/x-raw,width=160,height=120,framerate=5/1\n"
         "Broken = videotestsrc ! ! ! nosuchelement\n"
         "Page photo = filesrc location=" PAGORA_TESTDATA "/pedante.079.jpg ! jpegdec ! imagefreeze\n";
  std::vector<std::string> problems;
  Events ev;
  CCameraDS cam(CamerasConfPath());
  cam.SetProblemReporter([&](const std::string& p) { problems.push_back(p); });
  const auto& cams = cam.RefreshCameras();
  EXPECT_EQ(Names(cams), (std::vector<std::string>{"USB Camera", "USB Camera", "Pattern", "Page photo"}));
  ASSERT_EQ(cams.size(), 4u);
  EXPECT_EQ(cams[0].identity, "serial:A");
  EXPECT_EQ(cams[1].identity, "serial:B");
  EXPECT_EQ(cams[0].largest.width, 320);
  EXPECT_TRUE(cams[3].declared);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("line 3"), std::string::npos) << problems[0];
  cam.RefreshCameras();
  EXPECT_EQ(problems.size(), 1u) << "a bad line is reported once";

  // The declared page photo runs like any camera.
  ASSERT_TRUE(cam.StartCapture(3, ev.listener()));
  Frame f;
  ASSERT_TRUE(cam.TakeStill(f, 20000)) << ev.failure;
  // The declared pipeline names no size, so the frame has the decoded photo's own.
  EXPECT_EQ(f.width, 434);
  EXPECT_EQ(f.height, 586);
}

TEST_F(CameraCapture, ACamerasConfThatIsALinkIsNotUsed) {
  // Its lines are pipelines the program runs: a link could point anywhere.
  const fs::path elsewhere = dir_ / "elsewhere.conf";
  std::ofstream(elsewhere) << "Pattern = videotestsrc is-live=true\n";
  // The target is an ordinary file in the same private folder, so the link itself is the only
  // reason left to refuse it.
  fs::create_symlink(elsewhere, dir_ / "pagora" / "cameras.conf");
  std::vector<std::string> problems;
  CCameraDS cam(CamerasConfPath());
  cam.SetProblemReporter([&](const std::string& p) { problems.push_back(p); });
  // No device is plugged in this test, so an entry could come only from the linked file.
  EXPECT_TRUE(cam.RefreshCameras().empty());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("not used"), std::string::npos) << problems[0];
  // The same lines in a file of the user's own are used.
  fs::remove(dir_ / "pagora" / "cameras.conf");
  fs::copy_file(elsewhere, dir_ / "pagora" / "cameras.conf");
  // The same object accepts the new file: each refresh looks at cameras.conf again instead of
  // keeping the earlier verdict.
  EXPECT_EQ(cam.RefreshCameras().size(), 1u);
}

TEST_F(CameraCapture, ReplugKeepsTheChosenCamera) {
  const std::string caps = "video/x-raw,width=320,height=240,framerate=5/1";
  // Leaves the serial out on purpose, so the identity is built from vendor, product and port, and
  // changes with the port.
  auto usb = [](const char* port) {
    return std::map<std::string, std::string>{
        {"device.vendor.id", "1d6b"}, {"device.product.id", "0102"}, {"device.bus_path", port}};
  };
  GstDevice* a = Plug(PatternCamera("Doc cam", caps, usb("usb-0:1")));
  GstDevice* b = Plug(PatternCamera("Doc cam", caps, {{"device.serial", "B"}}));
  {
    CCameraDS cam;
    const auto cams = cam.RefreshCameras();
    ASSERT_EQ(cams.size(), 2u);
    // Stores the identity together with the index; the identity is what finds the camera again
    // below.
    StoreSelectedCamera(cams, 0);  // the user picks the first "Doc cam"
    EXPECT_EQ(Settings().UVCCAM.load(), 0);
  }
  // Both unplugged; B comes back first, A on another port.
  Unplug(a);
  Unplug(b);
  Plug(PatternCamera("Doc cam", caps, {{"device.serial", "B"}}));
  Plug(PatternCamera("Doc cam", caps, usb("usb-0:4")));
  {
    CCameraDS cam;
    const auto cams = cam.RefreshCameras();
    ASSERT_EQ(cams.size(), 2u);
    // The list is now B, then A on port usb-0:4. The stored identity ends in @usb-0:1 and matches
    // neither in full; without the port, usb:1d6b:0102 matches the entry at index 1.
    EXPECT_EQ(ResolveSelectedCamera(cams), 1);
    EXPECT_EQ(Settings().UVCCAM.load(), 1);
    // Resolving also writes the corrected index back, both in memory and in the saved settings.
    // The default of -1 would show a value that was not saved.
    EXPECT_EQ(ReadSetting("UVCCAM", -1), 1);
    // A second camera plugged in ahead does not move the choice either.
    Plug(PatternCamera("Another", caps, {{"device.serial", "C"}}));
    // The new index is looked up in the copy taken before the third camera came, so the check
    // holds only if the choice is still at index 1. The identity shows the new port.
    EXPECT_EQ(cams[size_t(ResolveSelectedCamera(cam.RefreshCameras()))].identity, "usb:1d6b:0102@usb-0:4");
    // F7 changes only the index: that choice holds from then on.
    Settings().UVCCAM = 0;
    // The index is now 0 while the stored choice says 1. That difference marks a deliberate
    // change, so the index wins over the identity.
    const int chosen = ResolveSelectedCamera(cam.RefreshCameras());
    EXPECT_EQ(chosen, 0);
    // The stored identity has to follow the new index, or the next refresh would go by the old
    // camera again.
    EXPECT_EQ(LoadCameraChoice().identity, cam.cameras()[0].identity);
  }
}

TEST_F(CameraCapture, UnplugDuringCaptureIsToldWithinASecondAndStopsWithoutHanging) {
  GstDevice* d = Plug(PatternCamera("Doc cam", "video/x-raw,width=320,height=240,framerate=10/1",
                                    {{"device.serial", "U"}}));
  Events ev;  // outlives the camera's capture thread
  CCameraDS cam;
  ASSERT_EQ(cam.CameraCount(), 1);
  ASSERT_TRUE(cam.StartCapture(0, ev.listener()));
  ASSERT_TRUE(ev.WaitFor(CaptureEvent::Opened, 20s)) << ev.failure;
  // Taken before Unplug, so the time of that call counts towards the one second allowed below.
  const auto unplugged = std::chrono::steady_clock::now();
  Unplug(d);
  ASSERT_TRUE(ev.WaitFor(CaptureEvent::Unplugged, 3s));
  EXPECT_LT(std::chrono::steady_clock::now() - unplugged, 1s);
  // The capture ends by itself here; StopCapture is called only afterwards and must cope with a
  // capture that is already over.
  EXPECT_TRUE(ev.WaitFor(CaptureEvent::Stopped, 5s));
  cam.StopCapture();
  EXPECT_TRUE(cam.WaitStopped(1s));
  EXPECT_EQ(cam.CameraCount(), 0);
}

TEST_F(CameraCapture, StopAndRestartAtOnceNeverMixTheCaptures) {
  Plug(PatternCamera("Doc cam", "video/x-raw,width=320,height=240,framerate=10/1", {{"device.serial", "R"}}));
  Events ev;  // outlives the camera's capture thread
  CCameraDS cam;
  ASSERT_EQ(cam.CameraCount(), 1);
  // A listener is called until its capture's Stopped: each outlives its capture.
  std::vector<std::unique_ptr<Events>> events;
  for (int i = 0; i < 5; ++i) {
    // Held by pointer so that each Events keeps its address when the vector grows; its listener
    // points at it.
    events.push_back(std::make_unique<Events>());
    // From the second pass on this replaces a capture still running, with no StopCapture in
    // between.
    ASSERT_TRUE(cam.StartCapture(0, events.back()->listener()));
    EXPECT_EQ(cam.state(), CaptureState::Running);
    // Passes 1 and 3 wait for a frame, so they are replaced while delivering; 0 and 2 are replaced
    // at once, perhaps before they have opened.
    if (i % 2) {
      ASSERT_TRUE(events.back()->WaitFor(CaptureEvent::Frame, 20s));
    }
  }
  Frame f;
  ASSERT_TRUE(cam.TakeStill(f, 20000));
  cam.StopCapture();
  EXPECT_TRUE(cam.WaitStopped(CCameraDS::kStopLimit));
  EXPECT_EQ(cam.state(), CaptureState::Stopped);
  EXPECT_FALSE(cam.TakeStill(f, 0));
  // Each of the five listeners must get its own Stopped, including those of captures that were
  // replaced.
  for (auto& e : events) EXPECT_TRUE(e->Has(CaptureEvent::Stopped));
}

TEST_F(CameraCapture, DeviceControlsAreListedAndSet) {
  Plug(PatternCamera("Doc cam", "video/x-raw,width=160,height=120,framerate=10/1", {{"device.serial", "K"}}));
  Events ev;  // outlives the camera's capture thread
  CCameraDS cam;
  ASSERT_EQ(cam.CameraCount(), 1);
  EXPECT_TRUE(cam.Controls().empty()) << "no controls before the camera runs";
  ASSERT_TRUE(cam.StartCapture(0, ev.listener()));
  ASSERT_TRUE(ev.WaitFor(CaptureEvent::Opened, 20s));
  // Asks the camera anew on each call and returns a copy, so a value read after SetControl is the
  // current one and not a remembered one.
  auto find = [&](const std::string& name) {
    for (const auto& c : cam.Controls()) {
      if (c.name == name) return std::optional<CameraControl>(c);
    }
    return std::optional<CameraControl>();
  };
  std::string names;
  // Gathered only to show in the failure message which controls did exist.
  for (const auto& c : cam.Controls()) names += c.name + " ";
  ASSERT_TRUE(find("BRIGHTNESS")) << names;
  const CameraControl b = *find("BRIGHTNESS");
  EXPECT_LT(b.minimum, b.maximum);
  EXPECT_TRUE(cam.SetControl("BRIGHTNESS", b.maximum));
  EXPECT_EQ(find("BRIGHTNESS")->value, b.maximum);
  EXPECT_TRUE(cam.SetControl("BRIGHTNESS", b.maximum + 1000)) << "clamped";
  EXPECT_EQ(find("BRIGHTNESS")->value, b.maximum);
  EXPECT_FALSE(cam.SetControl("NOSUCH", 1));
}

TEST_F(CameraCapture, TheStillIsThePagePixelForPixel) {
  const std::string page = PAGORA_TESTDATA "/phototest-rotated-180.png";  // 640 x 480 RGB
  Plug(PageCamera("Page", page, 640, 480, {{"device.serial", "PG"}}));
  Events ev;  // outlives the camera's capture thread
  CCameraDS cam;
  // Frames 1 to 3 count as settling, so the earliest acceptable still is number 4.
  cam.setSettleFrames(3);
  ASSERT_EQ(cam.CameraCount(), 1);
  ASSERT_TRUE(cam.StartCapture(0, ev.listener()));
  Frame f;
  ASSERT_TRUE(cam.TakeStill(f, 20000)) << ev.failure;
  EXPECT_GT(f.sequence, 3u) << "taken after the camera settled";
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  PIX* pix = pixRead(page.c_str());
  ASSERT_NE(pix, nullptr);
  // pixGetRGBPixel works on 32-bit images only.
  PIX* rgb = pixConvertTo32(pix);
  long differing = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      l_int32 r, g, b;
      pixGetRGBPixel(rgb, x, y, &r, &g, &b);
      // Camera frames are stored top row first, as in Leptonica, with blue, green, red per pixel.
      // The offset uses the stride because rows may be padded.
      const std::uint8_t* p = f.bgr.data() + size_t(y) * f.stride + size_t(x) * 3;
      if (p[0] != b || p[1] != g || p[2] != r) ++differing;
    }
  pixDestroy(&rgb);
  pixDestroy(&pix);
  // Exact equality is possible because the page has the camera's size; scaling or a lossy colour
  // conversion on the way would show up here.
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace pagora::camera
