// The data-parallel loops give the same bytes on one thread and on two.
#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "SettingsGuard.h"
#include "TestPages.h"
#include "enhance/Background.h"
#include "enhance/Binarize.h"
#include "enhance/ContrastMax.h"
#include "enhance/Magnify.h"

namespace pagora {
namespace {

struct Results {
  std::vector<std::uint8_t> local, maximized, magnified, camera, command;
};

Results RunAll(const test::GreyPage& page, int threads) {
  // The setting outlasts this function, so the caller has to restore it. The checks below do not
  // stop the test, so a failure here still reaches that restore.
  omp_set_num_threads(threads);
  Results r;
  r.local.resize(page.pixels.size());
  EXPECT_TRUE(LocalThreshold(page.data(), page.width, page.height, r.local.data()));
  r.maximized = ContrastMaxThreshold(page.data(), page.width, page.height);
  MagnifiedPage m;
  EXPECT_TRUE(MagnifyX2(page.data(), page.width, page.height, m));
  r.magnified = std::move(m.pixels);
  r.camera = BinarizeForCamera(page.data(), page.width, page.height, 2, 1);
  r.command = BinarizeForCommand(page.data(), page.width, page.height, 1, 0);
  return r;
}

class ThreadCount : public ::testing::TestWithParam<const char*> {};

TEST_P(ThreadCount, OneAndTwoThreadsGiveTheSameBytes) {
  test::SettingsGuard settings;
  // Set once ahead of both runs, so that the thread count is the only thing that differs between
  // them.
  settings.Set(&SettingsRecord::TURBO, 0);
  settings.Set(&SettingsRecord::SRBACK, 61);
  settings.Set(&SettingsRecord::OCR_REMOVAL_S, 61);
  settings.Set(&SettingsRecord::WEBCAMWOLF, 0);
  settings.Set(&SettingsRecord::WOLF, 1);
  const test::GreyPage page = test::LoadGreyPage(GetParam());
  // A page that failed to load would give empty results on both sides, and these would compare
  // equal.
  ASSERT_FALSE(page.pixels.empty());
  const int saved = omp_get_max_threads();
  const Results one = RunAll(page, 1);
  const Results two = RunAll(page, 2);
  omp_set_num_threads(saved);
  EXPECT_EQ(one.local, two.local);
  EXPECT_EQ(one.maximized, two.maximized);
  EXPECT_EQ(one.magnified, two.magnified);
  EXPECT_EQ(one.camera, two.camera);
  EXPECT_EQ(one.command, two.command);
  // Guards the comparisons above in the same way: two empty camera results are equal too, so at
  // least this one must hold bytes.
  EXPECT_FALSE(one.camera.empty());
}

INSTANTIATE_TEST_SUITE_P(RealPages, ThreadCount,
                         ::testing::Values("zanotti-78.jpg", "cavalerie.29.jpg", "DIBCO2011_P06.png"));

}  // namespace
}  // namespace pagora
