// The kit's value types and settings: matrix and colour transform maths, the
// memory file, the curve error bounds and the log's 500-character messages.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/flash/flash_fixture.h"

namespace {

using flash_test::FlashKit;
using flash_test::kit_env;

gameswf::matrix flash_matrix(float a, float b, float tx, float c, float d, float ty) {
  gameswf::matrix m;
  m.m_[0][0] = a, m.m_[0][1] = b, m.m_[0][2] = tx;
  m.m_[1][0] = c, m.m_[1][1] = d, m.m_[1][2] = ty;
  return m;
}

TEST(FlashMatrix, ConcatenateAppliesTheArgumentFirst) {
  gameswf::matrix scale = flash_matrix(2, 0, 0, 0, 3, 0);
  const gameswf::matrix move = flash_matrix(1, 0, 10, 0, 1, 20);
  scale.concatenate(move);  // move, then scale
  const gameswf::point p = scale.transform({1, 1});
  EXPECT_FLOAT_EQ(p.m_x, 22.0f);
  EXPECT_FLOAT_EQ(p.m_y, 63.0f);
}

TEST(FlashMatrix, InverseUndoesAndSingularGivesIdentity) {
  const gameswf::matrix m = flash_matrix(2, 1, 5, -1, 3, 7);
  const gameswf::point p = m.inverse().transform(m.transform({4, -2}));
  EXPECT_NEAR(p.m_x, 4.0f, 1e-5);
  EXPECT_NEAR(p.m_y, -2.0f, 1e-5);
  const gameswf::matrix singular = flash_matrix(1, 2, 3, 2, 4, 6);
  const gameswf::point q = singular.inverse().transform({7, 8});
  EXPECT_EQ(q.m_x, 7.0f);
  EXPECT_EQ(q.m_y, 8.0f);
}

TEST(FlashCxform, ConcatenateAndClampedTransform) {
  gameswf::cxform outer;
  outer.m_[0][0] = 0.5f;  // red halved, then 10 added
  outer.m_[0][1] = 10.0f;
  gameswf::cxform inner;
  inner.m_[0][1] = 100.0f;  // red + 100 first
  inner.m_[3][0] = 2.0f;    // alpha doubled
  outer.concatenate(inner);
  const gameswf::rgba c = outer.transform(gameswf::rgba(50, 0, 0, 200));
  EXPECT_EQ(c.m_r, 85);   // (50 + 100) / 2 + 10
  EXPECT_EQ(c.m_a, 255);  // 400 clamped
  gameswf::cxform negative;
  negative.m_[1][1] = -300.0f;
  EXPECT_EQ(negative.transform(gameswf::rgba(0, 200, 0, 0)).m_g, 0);
}

TEST(FlashMemoryFile, ReadsWritesAndSeeks) {
  gameswf::memory_file f;
  EXPECT_TRUE(f.get_eof());
  EXPECT_EQ(f.write_bytes("abcdef", 6), 6);
  EXPECT_EQ(f.get_position(), 6);
  EXPECT_EQ(f.set_position(2), 0);
  char buf[8] = {};
  EXPECT_EQ(f.read_bytes(buf, 8), 4);
  EXPECT_STREQ(buf, "cdef");
  EXPECT_TRUE(f.get_eof());
  EXPECT_NE(f.set_position(6), 0);  // at the end
  EXPECT_NE(f.set_position(7), 0);
  EXPECT_EQ(f.go_to_end(), 0);
  EXPECT_EQ(f.read_bytes(buf, 1), 0);
  gameswf::memory_file g(std::vector<uint8_t>{1, 2});
  EXPECT_EQ(g.read_bytes(buf, 2), 2);
  EXPECT_EQ(buf[1], 2);
}

TEST_F(FlashKit, CurveErrorIsKeptInItsBounds) {
  struct Case {
    float set, kept;
  };
  const Case cases[] = {{0.25f, 0.25f}, {0.0f, 1e-6f}, {-5.0f, 1e-6f}, {1e9f, 1e6f}, {NAN, 1e-6f}};
  for (const Case& c : cases) {
    gameswf::set_curve_max_pixel_error(c.set);
    EXPECT_FLOAT_EQ(gameswf::get_curve_max_pixel_error(), c.kept);
  }
}

TEST_F(FlashKit, LogMessagesAreCutAt500Characters) {
  const std::string longer(800, 'x');
  gameswf::log_error("%s", longer.c_str());
  gameswf::log_msg("n=%d", 5);
  ASSERT_EQ(kit_env::log().size(), 2u);
  EXPECT_EQ(kit_env::log()[0], "E:" + std::string(499, 'x'));
  EXPECT_EQ(kit_env::log()[1], "I:n=5");
}

}  // namespace
