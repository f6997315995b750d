// The OpenGL device's event queries and the bound on waiting for them: an
// event the GPU never reaches is given up on once its flushed polls have
// waited the bound, with one reported line, and its device answers lost
// (queries, cooperative level, Present) until it is reset; waits below the
// bound, unflushed polls and a fresh issue count nothing toward it.
#include <string>
#include <vector>

#include "platform/d3d9_gl/gl_query.h"
#include "platform/platform_backend.h"
#include "tests/platform/d3d9_gl/d3d9_gl_fixture.h"

using namespace platform;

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
  buffer->Release();
  buffer = nullptr;
  D3DPRESENT_PARAMETERS p = windowed(kWidth, kHeight);
  p.AutoDepthStencilFormat = D3DFMT_D24S8;
  ASSERT_EQ(D3D_OK, device->Reset(&p));
  ASSERT_EQ(device->CreateVertexBuffer(4096, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &buffer,
                                       nullptr),
            D3D_OK);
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
