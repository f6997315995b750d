// The software device: real pixels through Clear and Present, scene
// brackets, viewports, gamma ramps, clip planes, loss and the held display,
// event and timestamp queries and the record of calls.
#include <vector>

#include "platform/clock.h"
#include "tests/platform/d3d9/d3d9_clear_cases.h"
#include "tests/platform/d3d9/d3d9_fixture.h"
#include "tests/platform/d3d9/d3d9_query_cases.h"

using namespace platform;

TEST_F(D3D9Test, ClearWritesTheViewportAndPresentCopiesTheBackBuffer) {
  IDirect3DDevice9* device = createDevice(fullscreen(640, 480, 60));
  ASSERT_NE(nullptr, device);
  SoftwareDevice9* s = soft(device);
  EXPECT_EQ(640u, s->backBuffer().width);
  EXPECT_EQ(0u, s->frontImage().pixel(10, 10));

  ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u,
                                  0.5f, 0));
  // Only the viewport of the next clear is written.
  D3DVIEWPORT9 v;
  v.X = 100;
  v.Y = 50;
  v.Width = 20;
  v.Height = 10;
  ASSERT_EQ(D3D_OK, device->SetViewport(&v));
  ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80AABBCCu, 1.0f, 0));
  // A rectangle is cut to the viewport.
  const D3DRECT r{0, 0, 105, 55};
  ASSERT_EQ(D3D_OK, device->Clear(1, &r, D3DCLEAR_TARGET, 0x11111111u, 1.0f, 0));

  EXPECT_EQ(0xFF102030u, s->backBuffer().pixel(0, 0));
  EXPECT_EQ(0x11111111u, s->backBuffer().pixel(100, 50));
  EXPECT_EQ(0x11111111u, s->backBuffer().pixel(104, 54));
  EXPECT_EQ(0x80AABBCCu, s->backBuffer().pixel(105, 55));
  EXPECT_EQ(0x80AABBCCu, s->backBuffer().pixel(119, 59));
  EXPECT_EQ(0xFF102030u, s->backBuffer().pixel(120, 60));
  EXPECT_FLOAT_EQ(0.5f, s->depthBuffer().depth[0]);
  // The front image is what was presented last, not what is drawn now.
  EXPECT_EQ(0u, s->frontImage().pixel(0, 0));
  ASSERT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0xFF102030u, s->frontImage().pixel(0, 0));
  EXPECT_EQ(0x80AABBCCu, s->frontImage().pixel(110, 58));
  EXPECT_EQ(1, s->presentCount());
  device->Release();
}

// What a clear writes, as the OpenGL device's test of the same cases says.
TEST_F(D3D9Test, ClearCoversTheViewportOrItsRectangles) {
  D3DPRESENT_PARAMETERS p = windowed(clear_cases::kWidth, clear_cases::kHeight);
  p.EnableAutoDepthStencil = 0;
  IDirect3DDevice9* device = createDevice(p);
  ASSERT_NE(nullptr, device);
  constexpr uint32_t kBase = 0x20304050u, kMark = 0xC0A08060u;
  for (const clear_cases::Case& c : clear_cases::cases()) {
    ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, kBase, 1.0f, 0));
    EXPECT_EQ(c.result, clear_cases::run(device, c, kMark)) << c.name;
    for (int32_t y = 0; y < int32_t(clear_cases::kHeight); ++y) {
      for (int32_t x = 0; x < int32_t(clear_cases::kWidth); ++x) {
        ASSERT_EQ(clear_cases::written(c, x, y) ? kMark : kBase,
                  soft(device)->backBuffer().pixel(x, y))
            << c.name << " at " << x << "," << y;
      }
    }
  }
  device->Release();
}

TEST_F(D3D9Test, OnlyACopyingChainPresentsARectangle) {
  IDirect3DDevice9* discard = createDevice(fullscreen(640, 480, 60));
  ASSERT_NE(nullptr, discard);
  const RECT whole{0, 0, 640, 480};
  EXPECT_EQ(D3DERR_INVALIDCALL, discard->Present(&whole, nullptr, nullptr, nullptr));
  discard->Release();

  IDirect3DDevice9* copy = createDevice(windowed(320, 200));
  ASSERT_NE(nullptr, copy);
  copy->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00336699u, 1.0f, 0);
  const RECT part{0, 0, 10, 10};
  ASSERT_EQ(D3D_OK, copy->Present(&part, nullptr, nullptr, nullptr));
  EXPECT_EQ(0x00336699u, soft(copy)->frontImage().pixel(9, 9));
  EXPECT_EQ(0u, soft(copy)->frontImage().pixel(10, 10));
  const RECT outside{0, 0, 321, 200};
  EXPECT_EQ(D3DERR_INVALIDCALL, copy->Present(&outside, nullptr, nullptr, nullptr));
  // The record keeps the source rectangle of each present.
  std::vector<test::D3D9Call> presents = test::d3d9Calls("Present");
  ASSERT_EQ(3u, presents.size());
  EXPECT_EQ(D3DERR_INVALIDCALL, presents[0].result);
  EXPECT_TRUE(presents[1].hasRect);
  EXPECT_EQ(10, presents[1].rect.right);
  copy->Release();
}

TEST_F(D3D9Test, TheCallsAreCheckedAsThePlatformChecksThem) {
  IDirect3DDevice9* device = createDevice(fullscreen(640, 480, 60));
  ASSERT_NE(nullptr, device);
  EXPECT_EQ(D3DERR_INVALIDCALL, device->EndScene());
  EXPECT_EQ(D3D_OK, device->BeginScene());
  EXPECT_EQ(D3DERR_INVALIDCALL, device->BeginScene());
  EXPECT_EQ(D3D_OK, device->EndScene());

  D3DVIEWPORT9 v;
  v.Width = 641;
  v.Height = 480;
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetViewport(&v));
  v.Width = 640;
  v.MinZ = 0.8f;
  v.MaxZ = 0.2f;
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetViewport(&v));
  // Without an array the count does not matter: the viewport is cleared.
  EXPECT_EQ(D3D_OK, device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->Clear(0, nullptr, 0, 0, 1.0f, 0));
  device->Release();

  // A depth format without stencil refuses a stencil clear.
  IDirect3DDevice9* d16 = createDevice(windowed(64, 64));
  ASSERT_NE(nullptr, d16);
  EXPECT_EQ(D3DERR_INVALIDCALL, d16->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0));
  EXPECT_EQ(D3D_OK, d16->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0));

  const float plane[4] = {0.0f, 1.0f, 0.0f, -2.0f};
  EXPECT_EQ(D3D_OK, d16->SetClipPlane(0, plane));
  float back[4] = {};
  EXPECT_EQ(D3D_OK, d16->GetClipPlane(0, back));
  EXPECT_FLOAT_EQ(-2.0f, back[3]);
  EXPECT_EQ(D3DERR_INVALIDCALL, d16->SetClipPlane(6, plane));
  d16->Release();
}

TEST_F(D3D9Test, AGammaRampAppliesInFullScreenOnly) {
  D3DGAMMARAMP ramp;
  for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = uint16_t(i);
  IDirect3DDevice9* full = createDevice(fullscreen(640, 480, 60));
  ASSERT_NE(nullptr, full);
  D3DGAMMARAMP read;
  full->GetGammaRamp(0, &read);
  EXPECT_EQ(65535, read.red[255]);  // the identity until one is set
  full->SetGammaRamp(0, D3DSGR_CALIBRATE, &ramp);
  full->GetGammaRamp(0, &read);
  EXPECT_EQ(255, read.red[255]);
  std::vector<test::D3D9Call> calls = test::d3d9Calls("SetGammaRamp");
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(double(D3DSGR_CALIBRATE), calls[0].args[1]);
  full->Release();

  IDirect3DDevice9* window = createDevice(windowed(64, 64));
  ASSERT_NE(nullptr, window);
  window->SetGammaRamp(0, D3DSGR_CALIBRATE, &ramp);
  window->GetGammaRamp(0, &read);
  EXPECT_EQ(65535, read.red[255]);
  window->Release();
}

TEST_F(D3D9Test, ALostDeviceAnswersAsThePlatformDoes) {
  IDirect3DDevice9* device = createDevice(fullscreen(640, 480, 60));
  ASSERT_NE(nullptr, device);
  EXPECT_EQ(D3D_OK, device->TestCooperativeLevel());

  // Another program holds the display for the next two creations.
  test::loseD3D9Devices(2);
  EXPECT_EQ(D3DERR_DEVICELOST, device->TestCooperativeLevel());
  EXPECT_EQ(D3DERR_DEVICELOST, device->Present(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, soft(device)->presentCount());
  device->Release();

  HRESULT r;
  EXPECT_EQ(nullptr, createDevice(fullscreen(640, 480, 60), D3DCREATE_HARDWARE_VERTEXPROCESSING, &r));
  EXPECT_EQ(D3DERR_DEVICELOST, r);
  EXPECT_EQ(nullptr, createDevice(fullscreen(640, 480, 60), D3DCREATE_HARDWARE_VERTEXPROCESSING, &r));
  EXPECT_EQ(D3DERR_DEVICELOST, r);
  IDirect3DDevice9* again = createDevice(fullscreen(640, 480, 60));
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(D3D_OK, again->TestCooperativeLevel());

  // Once the display is free, a device that was lost could be reset.
  test::loseD3D9Devices(-1);
  EXPECT_EQ(D3DERR_DEVICELOST, again->TestCooperativeLevel());
  test::restoreD3D9Display();
  EXPECT_EQ(D3DERR_DEVICENOTRESET, again->TestCooperativeLevel());
  again->Release();
}

TEST_F(D3D9Test, EventQueriesAreBusyForTheScriptedPollsAfterEachIssue) {
  test::d3d9Script().queryPolls = 2;
  IDirect3DDevice9* device = createDevice(fullscreen(640, 480, 60));
  ASSERT_NE(nullptr, device);
  IDirect3DQuery9* query = nullptr;
  EXPECT_EQ(D3DERR_NOTAVAILABLE, device->CreateQuery(D3DQUERYTYPE(9), &query));
  EXPECT_EQ(D3D_OK, device->CreateQuery(D3DQUERYTYPE_EVENT, nullptr));  // a support check
  ASSERT_EQ(D3D_OK, device->CreateQuery(D3DQUERYTYPE_EVENT, &query));
  ASSERT_NE(nullptr, query);
  EXPECT_EQ(D3D_OK, query->GetData(nullptr, 0, D3DGETDATA_FLUSH));
  ASSERT_EQ(D3D_OK, query->Issue(D3DISSUE_END));
  EXPECT_EQ(S_FALSE, query->GetData(nullptr, 0, D3DGETDATA_FLUSH));
  EXPECT_EQ(S_FALSE, query->GetData(nullptr, 0, D3DGETDATA_FLUSH));
  EXPECT_EQ(D3D_OK, query->GetData(nullptr, 0, D3DGETDATA_FLUSH));
  // The query keeps its device alive.
  EXPECT_EQ(1u, device->Release());
  EXPECT_EQ(1, test::liveD3D9DeviceCount());
  EXPECT_EQ(0u, query->Release());
  EXPECT_EQ(0, test::liveD3D9DeviceCount());

  test::D3D9Failure failure;
  failure.result = E_OUTOFMEMORY;
  test::d3d9Script().failures["CreateQuery"] = failure;
  IDirect3DDevice9* other = createDevice(fullscreen(640, 480, 60));
  IDirect3DQuery9* refused = nullptr;
  EXPECT_EQ(E_OUTOFMEMORY, other->CreateQuery(D3DQUERYTYPE_EVENT, &refused));
  EXPECT_EQ(nullptr, refused);
  other->Release();
}

TEST_F(D3D9Test, QueriesTakeTheirIssueFlagsAndAnswerTheirSizes) {
  IDirect3DDevice9* device = createDevice(fullscreen(640, 480, 60));
  ASSERT_NE(nullptr, device);
  query_cases::expectTypeRules(device);
  device->Release();
}

// The software device does its work at each call: a timestamp is the
// clock's counter at its issue, the frequency the counter's, a bracket
// never disjoint; each answers after the scripted busy polls. An adapter
// described without timestamps offers none of the three.
TEST_F(D3D9Test, TimestampQueriesReadTheClockAtTheirIssue) {
  test::installFakeClock(3.0);
  test::d3d9Script().queryPolls = 2;
  IDirect3DDevice9* device = createDevice(fullscreen(640, 480, 60));
  ASSERT_NE(nullptr, device);
  IDirect3DQuery9* bracket = nullptr;
  IDirect3DQuery9* first = nullptr;
  IDirect3DQuery9* second = nullptr;
  IDirect3DQuery9* frequency = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateQuery(D3DQUERYTYPE_TIMESTAMPDISJOINT, &bracket));
  ASSERT_EQ(D3D_OK, device->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &first));
  ASSERT_EQ(D3D_OK, device->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &second));
  ASSERT_EQ(D3D_OK, device->CreateQuery(D3DQUERYTYPE_TIMESTAMPFREQ, &frequency));
  ASSERT_EQ(D3D_OK, bracket->Issue(D3DISSUE_BEGIN));
  ASSERT_EQ(D3D_OK, first->Issue(D3DISSUE_END));
  test::advanceFakeClock(0.25);
  ASSERT_EQ(D3D_OK, second->Issue(D3DISSUE_END));
  ASSERT_EQ(D3D_OK, bracket->Issue(D3DISSUE_END));
  ASSERT_EQ(D3D_OK, frequency->Issue(D3DISSUE_END));
  uint64_t t0 = 0, t1 = 0, hertz = 0;
  uint32_t disjoint = 0xFFu;
  EXPECT_EQ(S_FALSE, first->GetData(&t0, 8, D3DGETDATA_FLUSH));
  EXPECT_EQ(S_FALSE, first->GetData(&t0, 8, D3DGETDATA_FLUSH));
  EXPECT_EQ(S_OK, first->GetData(&t0, 8, D3DGETDATA_FLUSH));
  ASSERT_EQ(S_OK, query_cases::pollUntilAnswered(second, &t1, 8, 3));
  ASSERT_EQ(S_OK, query_cases::pollUntilAnswered(bracket, &disjoint, 4, 3));
  ASSERT_EQ(S_OK, query_cases::pollUntilAnswered(frequency, &hertz, 8, 3));
  int64_t counterRate = 0, start = 0;
  QueryPerformanceFrequency(&counterRate);
  EXPECT_EQ(uint64_t(counterRate), hertz);
  EXPECT_NEAR(double(t1 - t0), 0.25 * double(counterRate), 1.0);
  EXPECT_EQ(0u, disjoint);
  // The clock has not moved since the second issue, which read it.
  QueryPerformanceCounter(&start);
  EXPECT_NEAR(double(start) - double(t1), 0.0, 1.0);
  for (IDirect3DQuery9* q : {bracket, first, second, frequency}) q->Release();
  device->Release();
  test::removeFakeClock();

  test::d3d9Script().adapters[0].timestampQueries = false;
  IDirect3DDevice9* without = createDevice(fullscreen(640, 480, 60));
  ASSERT_NE(nullptr, without);
  for (D3DQUERYTYPE type :
       {D3DQUERYTYPE_TIMESTAMP, D3DQUERYTYPE_TIMESTAMPDISJOINT, D3DQUERYTYPE_TIMESTAMPFREQ}) {
    IDirect3DQuery9* query = nullptr;
    EXPECT_EQ(D3DERR_NOTAVAILABLE, without->CreateQuery(type, nullptr)) << type;
    EXPECT_EQ(D3DERR_NOTAVAILABLE, without->CreateQuery(type, &query)) << type;
    EXPECT_EQ(nullptr, query);
  }
  EXPECT_EQ(D3D_OK, without->CreateQuery(D3DQUERYTYPE_EVENT, nullptr));
  without->Release();
}

TEST_F(D3D9Test, EveryDeviceCallIsRecordedWithItsDevice) {
  IDirect3DDevice9* device = createDevice(fullscreen(640, 480, 60));
  ASSERT_NE(nullptr, device);
  test::clearD3D9Calls();
  device->TestCooperativeLevel();
  device->BeginScene();
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FF0000u, 1.0f, 0);
  device->EndScene();
  device->Present(nullptr, nullptr, nullptr, nullptr);
  std::vector<std::string> methods;
  for (const test::D3D9Call& call : test::d3d9Calls()) {
    methods.push_back(call.method);
    EXPECT_EQ(soft(device)->serial(), call.device);
  }
  EXPECT_EQ((std::vector<std::string>{"TestCooperativeLevel", "BeginScene", "Clear", "EndScene",
                                      "Present"}),
            methods);
  EXPECT_EQ(double(0x00FF0000u), test::d3d9Calls("Clear")[0].args[2]);
  EXPECT_EQ(soft(device), test::currentD3D9Device());
  device->Release();
  EXPECT_EQ(nullptr, test::currentD3D9Device());
}
