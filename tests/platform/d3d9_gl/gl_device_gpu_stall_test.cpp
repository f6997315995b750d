// The OpenGL device's waits for its GPU: GPU work made to outlast the wait
// bound on purpose (an anisotropic filter whose driver walks the whole
// footprint of each pixel, over a surface seen edge-on) ends the wait with
// one line, the ring of the last draws and a lost device, and the device
// is made good again once the GPU is done; a GPU held by the test
// interface never comes back and no wait outlasts the bound. Every wait
// the device makes is one of these: a check lists the GL calls that can
// block on the GPU's work and what bounds each.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d9_gl/gl_timeline.h"
#include "platform/platform_backend.h"
#include "tests/platform/d3d9_gl/d3d9_gl_fixture.h"
#include "tests/support/test_support.h"

using namespace platform;

namespace {

class GlGpuStallTest : public D3D9GlTest {
 protected:
  void SetUp() override {
    D3D9GlTest::SetUp();
    setPlatformReporter([this](const std::string& line) { reports.push_back(line); });
  }
  void TearDown() override {
    gl::test::holdGpu(false);
    gl::test::setWaitBoundMs(0);
    gl::test::trustAnisotropy(false);
    // Whatever the test left the GPU at is done before the next test.
    for (int i = 0; i < 600 && !gl::gpuTimeline().cameBack(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    setPlatformReporter(nullptr);
    D3D9GlTest::TearDown();
  }

  int linesWith(const std::string& part) const {
    int n = 0;
    for (const std::string& r : reports) n += r.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  std::string allLines() const {
    std::string out;
    for (const std::string& r : reports) out += r + "\n";
    return out;
  }

  // The back buffer, held for the test.
  IDirect3DSurface9* backBuffer() {
    IDirect3DSurface9* back = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    if (back) owned.push_back(back);
    return back;
  }

  // A texture of `levels` levels of grey, every texel 0x80.
  IDirect3DTexture9* greyTexture(uint32_t levels) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device->CreateTexture(64, 64, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t,
                                    nullptr),
              D3D_OK);
    if (!t) return nullptr;
    owned.push_back(t);
    for (uint32_t l = 0; l < t->GetLevelCount(); ++l) {
      D3DLOCKED_RECT r;
      EXPECT_EQ(t->LockRect(l, &r, nullptr, 0), D3D_OK);
      const uint32_t side = 64u >> l;
      for (uint32_t y = 0; y < side; ++y) {
        std::memset(static_cast<uint8_t*>(r.pBits) + size_t(y) * r.Pitch, 0x80, side * 4);
      }
      t->UnlockRect(l);
    }
    return t;
  }

  // The whole back buffer covered by a surface whose coordinates run over
  // `span` repeats across and span / 64 down: a plane seen edge-on, whose
  // footprint at every pixel is thousands of texels wide.
  void drawEdgeOn(IDirect3DTexture9* t, uint32_t anisotropy, float span) {
    device->SetTexture(0, t);
    device->SetSamplerState(0, D3DSAMP_MINFILTER,
                            anisotropy > 1 ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, anisotropy);
    drawRect(0, 0, float(kWidth), float(kHeight), 0.5f, 0xFFFFFFFFu, 0, 0, span, span / 64);
  }

  std::vector<std::string> reports;
};

// On a driver whose anisotropic filter walks the whole footprint, the
// device offers none, and a texture asked for it is filtered linearly: the
// edge-on surface is drawn in a frame that ends within the bound, in the
// texture's grey.
TEST_F(GlGpuStallTest, TheDeviceOffersAnisotropyOnlyWhereTheDriverBoundsItsWork) {
  D3DCAPS9 caps;
  ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
  const bool bounded = gl::Context::acquire(nullptr)->anisotropyBounded();
  if (!bounded) {
    EXPECT_EQ(1u, caps.MaxAnisotropy);
    EXPECT_EQ(0u, caps.TextureFilterCaps &
                      (D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC));
  }
  IDirect3DTexture9* t = greyTexture(0);
  ASSERT_NE(nullptr, t);
  gl::test::setWaitBoundMs(1000);
  begin();
  for (int i = 0; i < 8; ++i) drawEdgeOn(t, 16, 100000.0f);
  finish();
  const uint32_t p = pixel(kWidth / 2, kHeight / 2);
  EXPECT_NEAR(0x80, int((p >> 8) & 0xFF), 2) << std::hex << p;
  EXPECT_EQ(0, linesWith("counts as lost")) << allLines();
  EXPECT_EQ(D3D_OK, device->TestCooperativeLevel());
}

// A device made while the driver's anisotropic filter is trusted, whatever
// it does.
class GlTrustedAnisotropyTest : public GlGpuStallTest {
 protected:
  void SetUp() override {
    gl::test::trustAnisotropy(true);
    GlGpuStallTest::SetUp();
  }
};

TEST_F(GlTrustedAnisotropyTest, GpuWorkPastTheBoundEndsTheWaitWithOneLineAndTheDeviceComesBack) {
  D3DCAPS9 caps;
  ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
  ASSERT_GE(caps.MaxAnisotropy, 16u);
  IDirect3DTexture9* t = greyTexture(0);
  ASSERT_NE(nullptr, t);
  gl::test::setWaitBoundMs(1000);
  IDirect3DSurface9* back = backBuffer();
  IDirect3DSurface9* copy = plainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM);
  ASSERT_TRUE(back && copy);
  const auto start = std::chrono::steady_clock::now();
  begin();
  // Enough layers that the driver's walk outlasts the bound on any machine.
  for (int i = 0; i < 8; ++i) drawEdgeOn(t, 16, 100000.0f);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  // The read-back waits for the draws, and gives up on them at the bound.
  EXPECT_EQ(D3DERR_DEVICELOST, device->GetRenderTargetData(back, copy));
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(waited, 30.0);
  EXPECT_EQ(1, linesWith("OpenGL device: the GPU has not reached the draws before a read-back "
                         "in 1 s; the device counts as lost"))
      << allLines();
  // The ring names the draws that hold the GPU: the anisotropic texture
  // over the whole target.
  EXPECT_GE(linesWith("anisotropic/linear/linear x16"), 1) << allLines();
  EXPECT_GE(linesWith("vertices on screen 0,0-16,16"), 1) << allLines();
  // Lost from now on, and nothing is said again.
  EXPECT_EQ(D3DERR_DEVICELOST, device->Present(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(D3DERR_DEVICELOST, device->GetRenderTargetData(back, copy));
  EXPECT_EQ(1, linesWith("counts as lost"));
  // Once the GPU is done the device takes a reset and draws again.
  HRESULT level = D3DERR_DEVICELOST;
  for (int i = 0; i < 600 && level == D3DERR_DEVICELOST; ++i) {
    level = device->TestCooperativeLevel();
    if (level == D3DERR_DEVICELOST) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  ASSERT_EQ(D3DERR_DEVICENOTRESET, level);
  EXPECT_EQ(1, linesWith("the GPU has come back"));
  gl::test::trustAnisotropy(false);
  for (IDirect3DUnknown* o : owned) o->Release();
  owned.clear();
  ASSERT_EQ(D3D_OK, resetDevice());
  begin(0xFF000000u);
  drawRect(0, 0, float(kWidth), float(kHeight), 0.5f, 0xFF00FF00u);
  finish();
  EXPECT_EQ(0xFF00FF00u, pixel(kWidth / 2, kHeight / 2));
  EXPECT_EQ(1, linesWith("counts as lost"));
}

// A GPU that never finishes: every wait of the device ends at the bound,
// the first with the line, the others at once.
TEST_F(GlGpuStallTest, AGpuThatNeverFinishesHoldsNoWaitPastTheBound) {
  gl::test::setWaitBoundMs(1000);
  IDirect3DSurface9* back = backBuffer();
  IDirect3DSurface9* copy = plainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM);
  ASSERT_TRUE(back && copy);
  IDirect3DTexture9* t = greyTexture(1);
  ASSERT_NE(nullptr, t);
  begin();
  drawRect(0, 0, float(kWidth), float(kHeight), 0.5f, 0xFFFFFFFFu);
  device->SetTexture(0, t);
  drawRect(0, 0, 4, 4, 0.5f, 0xFFFFFFFFu);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  gl::test::holdGpu(true);
  const auto start = std::chrono::steady_clock::now();
  // A read-back, an upload into a texture in use and a plain lock of a
  // buffer in use each wait for the GPU.
  EXPECT_EQ(D3DERR_DEVICELOST, device->GetRenderTargetData(back, copy));
  D3DLOCKED_RECT locked;
  ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(t->UnlockRect(0), D3D_OK);
  void* bytes = nullptr;
  ASSERT_EQ(buffer->Lock(0, 16, &bytes, 0), D3D_OK);
  EXPECT_EQ(buffer->Unlock(), D3D_OK);
  EXPECT_EQ(D3DERR_DEVICELOST, device->TestCooperativeLevel());
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(waited, 5.0);
  EXPECT_EQ(1, linesWith("counts as lost")) << allLines();
  // A new device is not made behind the held GPU.
  IDirect3DDevice9* second = nullptr;
  auto p = windowed(kWidth, kHeight);
  EXPECT_EQ(D3DERR_DEVICELOST,
            gl->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                             &second));
  EXPECT_EQ(nullptr, second);
  gl::test::holdGpu(false);
  // Released, the GPU soon runs what it was given, and the device takes a
  // reset.
  HRESULT level = D3DERR_DEVICELOST;
  for (int i = 0; i < 600 && level == D3DERR_DEVICELOST; ++i) {
    level = device->TestCooperativeLevel();
    if (level == D3DERR_DEVICELOST) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(D3DERR_DEVICENOTRESET, level);
}

// The GL calls that can wait for the GPU's work, and where the device makes
// them: each is in a function that first waits within the bound (an idle
// resource, a reached group), or is one that cannot wait for work in
// flight, for the reason given.
TEST(GlBlockingCalls, EveryCallThatCanWaitForTheGpuIsBounded) {
  const std::regex blocking(
      "\\b(glReadPixels|glGetTexImage|glGetCompressedTexImage|glTexSubImage[23]D|"
      "glCompressedTexSubImage2D|glTexImage[23]D|glCompressedTexImage2D|glBufferSubData|"
      "glBufferData|glMapBufferRange|glMapBuffer|glGetBufferSubData|GL_SwapWindow|glFinish|"
      "glClientWaitSync|glGetQueryObjectui64v|glGetQueryObjectuiv|glGetQueryObjectiv)\\b");
  const std::regex guard("\\.idle\\(|\\breach(All)?\\(|cameBack\\(");
  struct Known {
    const char* function;
    const char* call;
    const char* why;
  };
  // Calls that wait for nothing in flight.
  const Known known[] = {
      {"BufferStore::newStore", "glBufferData", "a new data store: draws in flight keep the old"},
      {"BufferStore::unlock", "glMapBufferRange", "unsynchronised: the bytes are not in use"},
      {"VolumeTexture9::VolumeTexture9", "glTexImage3D", "a texture the GPU has never read"},
      {"GpuTimeline::retirePassed", "glClientWaitSync", "a poll with no timeout"},
      {"GpuTimeline::waitSlice", "glClientWaitSync", "one slice of a wait within the bound"},
      {"Query9::reached", "glClientWaitSync", "one poll of at most a millisecond, counted"},
      {"Query9::GetData", "glGetQueryObjectui64v", "after the fence behind it was reached"},
  };
  const std::string folder = std::string(testSourceDir()) + "/platform/d3d9_gl/";
  const char* files[] = {"gl_buffers.cpp",        "gl_context.cpp",        "gl_device.cpp",
                         "gl_device_draw.cpp",    "gl_device_present.cpp", "gl_device_reset.cpp",
                         "gl_device_resources.cpp", "gl_device_shaders.cpp", "gl_query.cpp",
                         "gl_textures.cpp",       "gl_timeline.cpp",       "gl_volume_texture.cpp",
                         "gl_device_uniforms.cpp", "gl_program_cache.cpp", "gl_draw_inputs.cpp",
                         "gl_device_draw_note.cpp", "gl_shader_constants.cpp", "gl_state.cpp"};
  // A function starts at a line at the left margin that names one and ends
  // at the brace at the left margin.
  const std::regex header("^([A-Za-z][^(]*\\s+[*&]?)?([A-Za-z0-9_]+::~?[A-Za-z0-9_]+)\\(.*");
  int calls = 0;
  for (const char* name : files) {
    std::ifstream in(folder + name);
    ASSERT_TRUE(in) << name;
    std::string line, function, body;
    std::vector<std::pair<std::string, std::string>> found;  // call, function
    auto close = [&]() {
      const bool guarded = std::regex_search(body, guard);
      for (auto it = std::sregex_iterator(body.begin(), body.end(), blocking);
           it != std::sregex_iterator(); ++it) {
        const std::string call = (*it)[1];
        ++calls;
        bool listed = false;
        for (const Known& k : known) listed = listed || (function == k.function && call == k.call);
        EXPECT_TRUE(guarded || listed)
            << name << ": " << call << " in " << (function.empty() ? "?" : function)
            << " can wait for the GPU without bound";
      }
      body.clear();
    };
    while (std::getline(in, line)) {
      std::smatch m;
      if (std::regex_match(line, m, header) && line.find(';') == std::string::npos) {
        close();
        function = m[2];
      }
      // Comments are not calls.
      const size_t comment = line.find("//");
      body += (comment == std::string::npos ? line : line.substr(0, comment)) + "\n";
      if (line == "}") close();
    }
    close();
  }
  EXPECT_GT(calls, 10);
}

}  // namespace
