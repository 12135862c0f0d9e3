// The camera room's rules on plain values, and the frame buffer's hand-over
// between the capture thread and the window.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "acquire/camera/CameraRules.h"
#include "acquire/camera/FrameBuffer.h"

namespace pagora::camera {
namespace {

TEST(LargestSizeRequest, LargestWidthAndHeightSeparatelyOverRawAndMjpeg) {
  struct Case {
    const char* what;
    std::vector<FormatOffer> offers;
    int width, height;  // 0: nothing to ask for
    const char* media;
  };
  const std::vector<Case> cases = {
      {"the larger of two formats", {{"video/x-raw", 640, 480}, {"video/x-raw", 2592, 1944}}, 2592, 1944,
       "video/x-raw"},
      {"a wide and a tall format give a size neither has",
       {{"video/x-raw", 1920, 1080}, {"video/x-raw", 1600, 1200}}, 1920, 1200, "video/x-raw"},
      {"MJPEG counts too and is the only one that reaches the size",
       {{"video/x-raw", 640, 480}, {"image/jpeg", 3264, 2448}}, 3264, 2448, "image/jpeg"},
      {"raw is preferred when it reaches the size", {{"image/jpeg", 1280, 720}, {"video/x-raw", 1280, 720}}, 1280,
       720, "video/x-raw"},
      {"unsized formats are ignored", {{"video/x-raw", 0, 0}}, 0, 0, ""},
      {"no formats", {}, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = LargestSizeRequest(c.offers);
    // Zero stands for no request at all. The rest is skipped, as there would be no value to
    // dereference.
    if (c.width == 0) {
      EXPECT_FALSE(r);
      continue;
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(r->width, c.width);
    EXPECT_EQ(r->height, c.height);
    // In the wide and tall case no offer reaches 1920 x 1200, and raw is still the answer.
    EXPECT_EQ(MediaForRequest(c.offers, *r), c.media);
  }
}

TEST(CameraIdentity, SerialThenUsbIdsWithPortThenPath) {
  // The serial wins although USB ids are present too: it stays the same on another port.
  EXPECT_EQ(CameraIdentity({{"device.serial", "A1B2"}, {"device.vendor.id", "046d"}, {"device.product.id", "0825"}}),
            "serial:A1B2");
  // The port is part of the identity so that two cameras of one model without serials can be told
  // apart.
  EXPECT_EQ(CameraIdentity({{"device.vendor.id", "046d"}, {"device.product.id", "0825"},
                            {"device.bus_path", "pci-0000:00:14.0-usb-0:2:1.0"}}),
            "usb:046d:0825@pci-0000:00:14.0-usb-0:2:1.0");
  EXPECT_EQ(CameraIdentity({{"device.path", "/dev/video2"}}), "path:/dev/video2");
  // Two different property names lead to the same form, so a device gets one identity whichever of
  // them is given.
  EXPECT_EQ(CameraIdentity({{"api.v4l2.path", "/dev/video4"}}), "path:/dev/video4");
  EXPECT_EQ(CameraIdentity({}), "");
  // The cut is at the @, not at a colon: the port text contains colons of its own. An identity
  // without a port passes unchanged, as the next check shows.
  EXPECT_EQ(PortFreeIdentity("usb:046d:0825@pci-0000:00:14.0-usb-0:2:1.0"), "usb:046d:0825");
  EXPECT_EQ(PortFreeIdentity("serial:A1B2"), "serial:A1B2");
}

TEST(DistinctCameras, OneEntryPerPhysicalCameraAndNoMetadataNodes) {
  // The third argument says whether the node offers frames; false stands for a metadata node.
  auto dev = [](std::string name, std::map<std::string, std::string> p, bool frames = true,
                std::string klass = "Video/Source") { return ListedDevice{name, klass, p, frames}; };
  const std::vector<ListedDevice> devices = {
      dev("Doc cam", {{"device.serial", "S1"}, {"device.path", "/dev/video0"}}),
      dev("Doc cam", {{"device.serial", "S1"}, {"device.path", "/dev/video1"}}, false),  // its metadata node
      dev("Doc cam (PipeWire)", {{"device.serial", "S1"}}),                              // same camera again
      dev("Webcam", {{"device.vendor.id", "1"}, {"device.product.id", "2"}, {"device.bus_path", "p1"}}),
      dev("Webcam", {{"device.vendor.id", "1"}, {"device.product.id", "2"}, {"device.bus_path", "p2"}}),
      dev("Webcam", {{"device.vendor.id", "1"}, {"device.product.id", "2"}, {"device.bus_path", "p1"}}),
      dev("Mystery", {}),
      dev("Mystery", {}),
      dev("Microphone", {{"device.serial", "M"}}, true, "Audio/Source"),
  };
  // Entry 1 gives no frames, 2 repeats serial S1, 5 repeats port p1 and 8 is no video source.
  // Ports p1 and p2 keep 3 and 4 apart. The two Mystery devices carry nothing to compare, so
  // neither may swallow the other.
  EXPECT_EQ(DistinctCameras(devices), (std::vector<size_t>{0, 3, 4, 6, 7}));
}

TEST(ChooseCamera, IdentityFollowsTheCameraUntilTheIndexIsChangedElsewhere) {
  struct Case {
    const char* what;
    std::vector<std::string> ids;
    std::string stored;
    // When chosenIndex and uvccam agree, the stored identity decides; when they differ, the index
    // was moved since the choice and uvccam decides.
    int chosenIndex, uvccam, expected;
  };
  const std::vector<Case> cases = {
      {"a second camera plugged in ahead of the chosen one", {"serial:B", "serial:A"}, "serial:A", 0, 0, 1},
      {"re-plugged on another port: same model found without the port",
       {"serial:X", "usb:1:2@p9"}, "usb:1:2@p1", 0, 0, 1},
      {"the full identity wins over a same-model camera", {"usb:1:2@p9", "usb:1:2@p1"}, "usb:1:2@p1", 0, 0, 1},
      {"F7 moved the index since the choice", {"serial:A", "serial:B"}, "serial:A", 0, 1, 1},
      {"the chosen camera is gone: the index", {"serial:B", "serial:C"}, "serial:A", 1, 1, 1},
      {"index out of range: the first camera", {"serial:B"}, "", -1, 5, 0},
      {"nothing stored", {"serial:B", "serial:C"}, "", -1, 1, 1},
      {"an empty identity never matches", {"", "serial:C"}, "usb:1:2@p1", 0, 0, 0},
      {"no camera", {}, "serial:A", 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The order of the rules shows in the table: full identity, then identity without port, then
    // the index, then the first camera, and -1 for an empty list. With ids X and usb:1:2@p9 and
    // usb:1:2@p1 stored, the second rule gives 1.
    EXPECT_EQ(ChooseCamera(c.ids, c.stored, c.chosenIndex, c.uvccam), c.expected);
  }
}

TEST(ParseCamerasConf, NamesPipelinesCommentsAndBadLines) {
  const auto d = ParseCamerasConf(
      "# extra cameras\n"
      "Page photo = multifilesrc location=page.jpg ! jpegdec ! imagefreeze   # a still page\n"
      "\r\n"
      "Pattern=videotestsrc is-live=true\r\n"
      "Quoted = filesrc location=\"a#b.png\" ! pngdec ! imagefreeze\n"
      "no equals sign here\n"
      " = videotestsrc\n"
      "Empty =   \n"
      "Pattern = videotestsrc pattern=ball\n"
      "Last = videotestsrc");  // no final newline
  ASSERT_EQ(d.cameras.size(), 4u);
  EXPECT_EQ(d.cameras[0].name, "Page photo");
  EXPECT_EQ(d.cameras[0].pipeline, "multifilesrc location=page.jpg ! jpegdec ! imagefreeze");
  EXPECT_EQ(d.cameras[0].line, 2);
  // Only the first equals sign separates name and pipeline, since the pipeline has its own in
  // is-live=true. The carriage return is trimmed as well.
  EXPECT_EQ(d.cameras[1].pipeline, "videotestsrc is-live=true");
  EXPECT_EQ(d.cameras[2].pipeline, "filesrc location=\"a#b.png\" ! pngdec ! imagefreeze");
  EXPECT_EQ(d.cameras[3].name, "Last");
  // One problem for each bad line, in file order. The last is the second Pattern: a repeated name
  // is refused and the first definition stays.
  ASSERT_EQ(d.problems.size(), 4u);
  EXPECT_NE(d.problems[0].find("line 6:"), std::string::npos);
  EXPECT_NE(d.problems[1].find("line 7:"), std::string::npos);
  EXPECT_NE(d.problems[2].find("line 8:"), std::string::npos);
  EXPECT_NE(d.problems[3].find("line 9:"), std::string::npos);
}

// Fills padding bytes with the value too, so the whole stride of each row may be read.
std::vector<std::uint8_t> Rows(int h, int stride, std::uint8_t value) {
  return std::vector<std::uint8_t>(size_t(stride) * size_t(h), value);
}

TEST(FrameBuffer, SettlesAfterItsFramesAndAgainAfterASizeChange) {
  // Two frames have to pass before one counts as settled, so the third is the first settled one.
  FrameBuffer fb(2);
  Frame f;
  EXPECT_FALSE(fb.CopyLatest(f));
  auto a = Rows(3, 16, 7);  // padded source rows
  for (int i = 1; i <= 3; ++i) {
    fb.Publish(a.data(), 5, 3, 16);
    // CopyLatest also hands out unsettled frames; the flag tells the caller which kind it got.
    ASSERT_TRUE(fb.CopyLatest(f));
    EXPECT_EQ(f.settled, i > 2) << i;
  }
  EXPECT_EQ(f.stride, 16);  // 15 bytes packed to whole words
  EXPECT_EQ(f.sequence, 3u);
  auto b = Rows(2, 24, 9);
  // The fourth frame has a new size, so the settling count starts again: frames 4 and 5 are
  // unsettled, 6 is settled.
  fb.Publish(b.data(), 8, 2, 24);
  ASSERT_TRUE(fb.CopyLatest(f));
  EXPECT_EQ(f.width, 8);
  EXPECT_EQ(f.height, 2);
  EXPECT_FALSE(f.settled);
  // Frame 4 is there but unsettled, and nobody publishes meanwhile, so the wait runs out.
  EXPECT_FALSE(fb.WaitSettled(f, 20));
  fb.Publish(b.data(), 8, 2, 24);
  fb.Publish(b.data(), 8, 2, 24);
  ASSERT_TRUE(fb.WaitSettled(f, 20));
  EXPECT_EQ(f.sequence, 6u);
  EXPECT_FALSE(fb.WaitSettled(f, 20, 6)) << "no newer frame came";
  // Bad input is refused, not half-stored.
  fb.Publish(b.data(), 8, 2, 10);
  fb.Publish(nullptr, 8, 2, 24);
  // A row of 8 pixels needs 24 bytes, so a stride of 10 is refused, as is a null pointer. Neither
  // call uses up a sequence number.
  EXPECT_EQ(fb.sequence(), 6u);
}

TEST(FrameBuffer, AReaderNeverSeesAHalfWrittenFrame) {
  FrameBuffer fb(0);
  const int w = 300, h = 200;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    std::vector<std::uint8_t> rows(size_t(w) * 3 * h);
    for (int i = 0; i < 300; ++i) {
      // One value fills the whole frame, so a mixture of two frames shows as two different bytes.
      // The value wraps after 255, which does no harm because neighbouring frames still differ.
      std::fill(rows.begin(), rows.end(), std::uint8_t(i));
      // Every other frame another size: the slots are reallocated too.
      fb.Publish(rows.data(), i % 2 ? w : w - 20, h, w * 3);
    }
    done = true;
  });
  int checked = 0;
  // The second condition covers a writer that finishes before the first copy: the last frame stays
  // in the buffer, so one check still takes place.
  while (!done.load() || checked == 0) {
    Frame f;
    if (!fb.CopyLatest(f)) continue;
    const std::uint8_t v = f.bgr[0];
    // Compares only the pixel bytes of each row; what padding holds is not part of the promise.
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width * 3; ++x) ASSERT_EQ(f.bgr[size_t(y) * f.stride + x], v);
    ++checked;
  }
  writer.join();
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace pagora::camera
