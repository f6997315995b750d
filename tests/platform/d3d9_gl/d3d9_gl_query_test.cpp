// The OpenGL device's queries: the issue flags and answer sizes every
// device keeps, and timestamps on the GL clock around draws.
#include <gtest/gtest.h>
#include <epoxy/gl.h>

#include <utility>

#include "tests/platform/d3d9/d3d9_query_cases.h"
#include "tests/platform/d3d9_gl/d3d9_gl_fixture.h"

using namespace platform;

TEST_F(D3D9GlTest, QueriesTakeTheirIssueFlagsAndAnswerTheirSizes) {
  query_cases::expectTypeRules(device);
}

// Timestamps are nanoseconds of the GL clock: two of them around draws,
// inside a disjoint bracket, come in issue order and fall between the GL
// clock read before the first issue and after the answers; the bracket is
// not disjoint, and the frequency is 10^9 a second. A timestamp issued
// again answers a later time; one never issued answers 0.
TEST_F(D3D9GlTest, TimestampsFallInOrderOnTheGlClock) {
  IDirect3DQuery9* bracket = nullptr;
  IDirect3DQuery9* first = nullptr;
  IDirect3DQuery9* second = nullptr;
  IDirect3DQuery9* frequency = nullptr;
  IDirect3DQuery9* unused = nullptr;
  for (auto [type, query] : {std::pair{D3DQUERYTYPE_TIMESTAMPDISJOINT, &bracket},
                             std::pair{D3DQUERYTYPE_TIMESTAMP, &first},
                             std::pair{D3DQUERYTYPE_TIMESTAMP, &second},
                             std::pair{D3DQUERYTYPE_TIMESTAMPFREQ, &frequency},
                             std::pair{D3DQUERYTYPE_TIMESTAMP, &unused}}) {
    ASSERT_EQ(D3D_OK, device->CreateQuery(type, query));
    owned.push_back(*query);
  }
  uint64_t never = 7;
  EXPECT_EQ(S_OK, unused->GetData(&never, 8, 0));
  EXPECT_EQ(0u, never);

  GLint64 before = 0;
  glGetInteger64v(GL_TIMESTAMP, &before);
  ASSERT_EQ(D3D_OK, bracket->Issue(D3DISSUE_BEGIN));
  begin();
  ASSERT_EQ(D3D_OK, first->Issue(D3DISSUE_END));
  for (int i = 0; i < 64; ++i) drawRect(0, 0, 16, 16, 0.5f, 0xFF000000u | uint32_t(i * 3));
  ASSERT_EQ(D3D_OK, device->EndScene());
  ASSERT_EQ(D3D_OK, second->Issue(D3DISSUE_END));
  ASSERT_EQ(D3D_OK, bracket->Issue(D3DISSUE_END));
  ASSERT_EQ(D3D_OK, frequency->Issue(D3DISSUE_END));

  uint64_t t0 = 0, t1 = 0, hertz = 0;
  uint32_t disjoint = 0xFFu;
  ASSERT_EQ(S_OK, query_cases::pollUntilAnswered(first, &t0, 8)) << "the timestamp never came";
  ASSERT_EQ(S_OK, query_cases::pollUntilAnswered(second, &t1, 8));
  ASSERT_EQ(S_OK, query_cases::pollUntilAnswered(bracket, &disjoint, 4));
  ASSERT_EQ(S_OK, query_cases::pollUntilAnswered(frequency, &hertz, 8));
  GLint64 after = 0;
  glGetInteger64v(GL_TIMESTAMP, &after);
  EXPECT_LE(uint64_t(before), t0);
  EXPECT_LE(t0, t1);
  EXPECT_LE(t1, uint64_t(after));
  EXPECT_EQ(0u, disjoint);
  EXPECT_EQ(1000000000u, hertz);
  // An answer stays, also for a poll without a buffer.
  uint64_t again = 0;
  EXPECT_EQ(S_OK, second->GetData(&again, 8, 0));
  EXPECT_EQ(t1, again);
  EXPECT_EQ(S_OK, second->GetData(nullptr, 0, 0));

  ASSERT_EQ(D3D_OK, first->Issue(D3DISSUE_END));
  uint64_t later = 0;
  ASSERT_EQ(S_OK, query_cases::pollUntilAnswered(first, &later, 8));
  EXPECT_GE(later, t1);
}
