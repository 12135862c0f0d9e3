// The data-parallel loops give the same bytes on one thread and on two.
#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "TestPages.h"
#include "enhance/Background.h"
#include "enhance/Binarize.h"
#include "enhance/ContrastMax.h"
#include "enhance/Magnify.h"

namespace pagora {
namespace {

// Runs five page-enhancement calls on a grey page, once with one OpenMP thread and once with two,
// and compares the bytes. RunAll sets the thread count and gathers the outputs in a Results, and
// the parameterised test does this for each named page. The thread count outlives RunAll, so the
// test puts it back.
struct Results {
  std::vector<std::uint8_t> local, maximized, magnified, camera, command;
};

Results RunAll(const test::GreyPage& page, int threads, const BinarizeSettings& switches) {
  omp_set_num_threads(threads);
  Results r;
  // LocalThreshold gets only a bare pointer, so the buffer must already hold one byte per pixel.
  r.local.resize(page.pixels.size());
  EXPECT_TRUE(LocalThreshold(page.data(), page.width, page.height, r.local.data()));
  r.maximized = ContrastMaxThreshold(page.data(), page.width, page.height);
  MagnifiedPage m;
  EXPECT_TRUE(MagnifyX2(page.data(), page.width, page.height, m));
  r.magnified = std::move(m.pixels);
  r.camera = BinarizeForCamera(page.data(), page.width, page.height, 2, 1, switches);
  r.command = BinarizeForCommand(page.data(), page.width, page.height, 1, 0, switches);
  return r;
}

class ThreadCount : public ::testing::TestWithParam<const char*> {};

TEST_P(ThreadCount, OneAndTwoThreadsGiveTheSameBytes) {
  BinarizeSettings switches;
  switches.turbo = 0;
  switches.srBack = 61;
  switches.ocrRemovalS = 61;
  switches.webcamWolf = 0;
  switches.wolf = 1;
  const test::GreyPage page = test::LoadGreyPage(GetParam());
  ASSERT_FALSE(page.pixels.empty());
  // Read before the first RunAll, which overwrites the setting.
  const int saved = omp_get_max_threads();
  const Results one = RunAll(page, 1, switches);
  const Results two = RunAll(page, 2, switches);
  omp_set_num_threads(saved);
  EXPECT_EQ(one.local, two.local);
  EXPECT_EQ(one.maximized, two.maximized);
  EXPECT_EQ(one.magnified, two.magnified);
  EXPECT_EQ(one.camera, two.camera);
  EXPECT_EQ(one.command, two.command);
  // Two empty vectors compare equal, so this keeps the camera comparison from passing on no
  // output.
  EXPECT_FALSE(one.camera.empty());
}

INSTANTIATE_TEST_SUITE_P(RealPages, ThreadCount,
                         ::testing::Values("zanotti-78.jpg", "cavalerie.29.jpg", "DIBCO2011_P06.png"));

}  // namespace
}  // namespace pagora
