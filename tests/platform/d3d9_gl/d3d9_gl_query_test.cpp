// The OpenGL device's queries: the issue flags and answer sizes every
// device keeps, timestamps on the GL clock around draws, and the bound on
// waiting for them: a query the GPU never reaches is given up on once its
// flushed polls have waited the bound, with one reported line, and its
// device answers lost (queries, cooperative level, Present) until it is
// reset; waits below the bound, unflushed polls and a fresh issue count
// nothing toward it.
#include <gtest/gtest.h>
#include <epoxy/gl.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9_gl/gl_query.h"
#include "platform/platform_backend.h"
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


namespace {

const char* const kStallLine =
    "OpenGL device: the GPU has not reached an event query in 10 s; the device counts as lost";

class D3D9GlQueryTest : public D3D9GlTest {
 protected:
  void SetUp() override {
    D3D9GlTest::SetUp();
    setPlatformReporter([this](const std::string& line) { reports.push_back(line); });
  }
  void TearDown() override {
    gl::test::neverReachNextEvents(0);
    setPlatformReporter(nullptr);
    D3D9GlTest::TearDown();
  }

  IDirect3DQuery9* makeQuery() {
    IDirect3DQuery9* query = nullptr;
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3D_OK);
    if (query) owned.push_back(query);
    return query;
  }

  // Flushed polls until the answer is not S_FALSE (at most `limit`); the
  // S_FALSE answers counted into `busy`.
  static HRESULT pollFlushed(IDirect3DQuery9* query, int limit, int* busy) {
    HRESULT r = S_FALSE;
    *busy = 0;
    while (*busy < limit && (r = query->GetData(nullptr, 0, D3DGETDATA_FLUSH)) == S_FALSE) {
      ++*busy;
    }
    return r;
  }

  int stallLines() const {
    int n = 0;
    for (const std::string& r : reports) n += r == kStallLine ? 1 : 0;
    return n;
  }

  std::vector<std::string> reports;
};

constexpr int kBoundPolls = int(gl::kEventWaitBoundMs / gl::kEventPollWaitMs);

}  // namespace

TEST_F(D3D9GlQueryTest, AnEventTheGpuNeverReachesLosesTheDeviceOnceItsWaitPassesTheBound) {
  IDirect3DQuery9* stuck = makeQuery();
  IDirect3DQuery9* other = makeQuery();
  ASSERT_TRUE(stuck && other);
  ASSERT_EQ(other->Issue(D3DISSUE_END), D3D_OK);
  gl::test::neverReachNextEvents(1);
  ASSERT_EQ(stuck->Issue(D3DISSUE_END), D3D_OK);
  // Unflushed polls only ask: they wait nothing and count nothing.
  for (int i = 0; i < 2 * kBoundPolls; ++i) ASSERT_EQ(S_FALSE, stuck->GetData(nullptr, 0, 0));
  EXPECT_EQ(0, stallLines());
  int busy = 0;
  EXPECT_EQ(D3DERR_DEVICELOST, pollFlushed(stuck, 2 * kBoundPolls, &busy));
  // The poll that brought the wait to the bound answers lost.
  EXPECT_EQ(kBoundPolls - 1, busy);
  EXPECT_EQ(1, stallLines());
  // The device counts as lost: its other query, the cooperative level and
  // Present say so, and nothing is said again.
  EXPECT_EQ(D3DERR_DEVICELOST, other->GetData(nullptr, 0, D3DGETDATA_FLUSH));
  EXPECT_EQ(D3DERR_DEVICELOST, stuck->GetData(nullptr, 0, 0));
  EXPECT_EQ(D3DERR_DEVICENOTRESET, device->TestCooperativeLevel());
  EXPECT_EQ(D3DERR_DEVICELOST, device->Present(nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(static_cast<gl::Device9*>(device)->isLost());
  EXPECT_EQ(1, stallLines());

  // A reset device waits for its GPU again, and its events are reached.
  ASSERT_EQ(D3D_OK, resetDevice());
  EXPECT_EQ(D3D_OK, device->TestCooperativeLevel());
  begin();
  drawRect(0, 0, 4, 4, 0.5f, 0xFFFFFFFFu);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  ASSERT_EQ(stuck->Issue(D3DISSUE_END), D3D_OK);
  EXPECT_EQ(S_OK, pollFlushed(stuck, 100000, &busy));
  EXPECT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(1, stallLines());
}

// The bound is the waiting of one issue: polls that stop short of it leave
// the device as it was, and issuing the query again starts its count anew.
TEST_F(D3D9GlQueryTest, WaitsShortOfTheBoundCountForTheirIssueOnly) {
  IDirect3DQuery9* query = makeQuery();
  ASSERT_NE(nullptr, query);
  for (int issue = 0; issue < 3; ++issue) {
    SCOPED_TRACE(issue);
    gl::test::neverReachNextEvents(1);
    ASSERT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
    int busy = 0;
    EXPECT_EQ(S_FALSE, pollFlushed(query, kBoundPolls - 1, &busy));
    EXPECT_EQ(kBoundPolls - 1, busy);
    EXPECT_EQ(D3D_OK, device->TestCooperativeLevel());
  }
  // The next issue is a plain one: the GPU reaches it.
  ASSERT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
  int busy = 0;
  EXPECT_EQ(S_OK, pollFlushed(query, 100000, &busy));
  EXPECT_EQ(D3D_OK, device->TestCooperativeLevel());
  EXPECT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, stallLines());
}
