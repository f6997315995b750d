// The movie host before and around a player: the kit set up by the first
// movie asked for, the failure message, device loss without a player, the
// kit's hooks cleared with the host, and the engine matrix handed to it.
// (Playing movies: flash_player_host_test.)
#include <gtest/gtest.h>

#include <memory>

#include "tests/render/render_core_fixture.h"
#include "tests/support/test_support.h"
#include "ui/flash_player_host.h"
#include "ui/flash_render_handler.h"

namespace {

class FlashPlayerStartTest : public RenderCoreTest {
 protected:
  void SetUp() override { start(); }
  LogCapture log;
};

TEST_F(FlashPlayerStartTest, TheFirstMovieAskedForStartsThePlayerFoundOrNot) {
  auto host = std::make_unique<FlashPlayerHost>();
  EXPECT_EQ(nullptr, host->player());
  EXPECT_TRUE(host->restoreDeviceResources());
  host->releaseDeviceResources();
  gameswf::set_curve_max_pixel_error(3.0f);

  log.clear();
  EXPECT_EQ(nullptr, host->openMovie("menus\\absent"));
  EXPECT_TRUE(log.has("Flash: can't open movie 'menus\\absent'\n"));
  ASSERT_NE(nullptr, host->player());
  ASSERT_NE(nullptr, host->renderHandler());
  EXPECT_EQ(host->renderHandler(), gameswf::get_render_handler());
  EXPECT_FLOAT_EQ(0.25f, gameswf::get_curve_max_pixel_error());
  EXPECT_TRUE(host->renderHandler()->meshBuffer().allocated());

  // Device loss and restore reach the handler's buffers now.
  host->releaseDeviceResources();
  EXPECT_FALSE(host->renderHandler()->meshBuffer().allocated());
  EXPECT_TRUE(host->restoreDeviceResources());
  EXPECT_TRUE(host->renderHandler()->quadBuffer().allocated());

  // The second movie asked for starts nothing new.
  gameswf::player* player = host->player();
  render_handler_d3d* handler = host->renderHandler();
  EXPECT_EQ(nullptr, host->openMovie("absent"));
  EXPECT_EQ(player, host->player());
  EXPECT_EQ(handler, host->renderHandler());

  host.reset();
  EXPECT_EQ(nullptr, gameswf::get_render_handler());
}

TEST_F(FlashPlayerStartTest, NoInstanceAndNoDefinitionAreRefusedQuietly) {
  FlashPlayerHost host;
  log.clear();
  EXPECT_EQ(nullptr, host.movieEntry(nullptr));
  host.destroyInstance(nullptr);
  EXPECT_FALSE(host.isPlaying(nullptr));
  TimeFrame frame;
  host.advance(nullptr, frame);
  host.display(nullptr, Matrix34(1.0f), Matrix34(1.0f), 1.0f);
  EXPECT_EQ(0, host.entryCount());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(FlashPlayerStartTest, EngineMatricesKeepTheirRows) {
  Matrix34 m(1.0f);
  m.axes.row[0] = Vector3(2.0f, 0.5f, 0.0f);
  m.axes.row[1] = Vector3(-0.5f, 3.0f, 0.0f);
  m.t = Vector3(100.0f, 50.0f, 1.0f);
  const gameswf::engine_matrix e = flashEngineMatrix(m);
  const float expected[4][3] = {
      {2.0f, 0.5f, 0.0f}, {-0.5f, 3.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {100.0f, 50.0f, 1.0f}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(expected[r][c], e.m[r][c]) << r << "," << c;
  }
}

}  // namespace
