// The OpenGL device sets GL state only where it changes: the GL calls of a
// draw counted through the recording layer over libepoxy's entry points,
// for a draw in the state of the one before and for draws that change one
// state each; and draws after the calls that set GL state outside a draw
// (clears, copies, fills, another device's draws) still in their own state.
#include <algorithm>
#include <functional>

#include "tests/platform/d3d9_gl/d3d9_gl_fixture.h"
#include "tests/support/gl_recording.h"

using namespace platform;

namespace {

uint32_t biasBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

D3DMATRIX unitMatrix() {
  D3DMATRIX m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

std::string callNames(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

class D3D9GlStateTest : public D3D9GlTest {
 protected:
  void SetUp() override {
    D3D9GlTest::SetUp();
    if (HasFatalFailure()) return;
    first = texture(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
    second = texture(2, 2, {0xFF000000u, 0xFF808080u, 0xFF404040u, 0xFFC0C0C0u});
    // Untransformed vertices, so that transforms and clip planes reach the
    // program; blending, depth and one clip plane on, so that changing one
    // of their values is all a case does.
    const LitVertex v[4] = {{-1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFFu, 0, 0},
                            {1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFFu, 1, 0},
                            {-1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFFu, 0, 1},
                            {1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFFu, 1, 1}};
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, sizeof v, &data, 0), D3D_OK);
    std::memcpy(data, v, sizeof v);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    device->SetVertexDeclaration(litDeclaration);
    device->SetStreamSource(0, buffer, 0, sizeof(LitVertex));
    device->SetTexture(0, first);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ZENABLE, 1);
    const float plane[4] = {0, 0, 1, 0};
    device->SetClipPlane(0, plane);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
  }

  void draw() { ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK); }

  // The entry points `work` called, sorted.
  static std::vector<std::string> callsOf(const std::function<void()>& work) {
    GlRecording recording;
    recording.start();
    work();
    recording.stop();
    std::vector<std::string> names = recording.names();
    std::sort(names.begin(), names.end());
    return names;
  }

  IDirect3DTexture9* first = nullptr;
  IDirect3DTexture9* second = nullptr;
};

TEST_F(D3D9GlStateTest, ADrawInTheStateOfTheOneBeforeOnlyDraws) {
  begin();
  draw();
  EXPECT_EQ(callNames(callsOf([&] { draw(); })), "glDrawArrays");
  // States set again to the values they hold, or changed and changed back
  // before the draw, change nothing GL holds.
  EXPECT_EQ(callNames(callsOf([&] {
              device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
              device->SetTexture(0, first);
              device->SetStreamSource(0, buffer, 0, sizeof(LitVertex));
              device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
              device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
              device->SetTexture(0, second);
              device->SetTexture(0, first);
              device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
              device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
              const D3DMATRIX m = unitMatrix();
              device->SetTransform(D3DTS_WORLD, &m);
              D3DMATRIX moved = unitMatrix();
              moved.m[3][0] = 0.25f;
              device->SetTransform(D3DTS_VIEW, &moved);
              device->SetTransform(D3DTS_VIEW, &m);
              draw();
            })),
            "glDrawArrays");
  // Writing a texture and the vertex buffer between draws binds neither
  // where a draw reads it: the next draw has nothing to set again.
  D3DLOCKED_RECT locked;
  ASSERT_EQ(second->LockRect(0, &locked, nullptr, 0), D3D_OK);
  std::memset(locked.pBits, 0x7F, 8);
  ASSERT_EQ(second->UnlockRect(0), D3D_OK);
  void* data = nullptr;
  ASSERT_EQ(buffer->Lock(0, 4, &data, 0), D3D_OK);
  ASSERT_EQ(buffer->Unlock(), D3D_OK);
  EXPECT_EQ(callNames(callsOf([&] { draw(); })), "glDrawArrays");
  finish();
}

TEST_F(D3D9GlStateTest, ADrawThatChangesOneStateMakesThatStatesCallsOnly) {
  D3DMATRIX moved = unitMatrix();
  moved.m[3][0] = 0.25f;
  const D3DMATRIX still = unitMatrix();
  const D3DVIEWPORT9 whole{0, 0, kWidth, kHeight, 0.0f, 1.0f};
  const D3DVIEWPORT9 part{2, 2, 8, 8, 0.0f, 1.0f};
  const D3DVIEWPORT9 nearer{0, 0, kWidth, kHeight, 0.25f, 1.0f};
  const float tilted[4] = {0, 1, 1, 0}, facing[4] = {0, 0, 1, 0};
  const RECT inner{2, 2, 10, 10}, all{0, 0, int32_t(kWidth), int32_t(kHeight)};
  // Each case changes one state (`on`) and puts it back (`off`); the calls
  // are those of a draw after the change, sorted.
  const struct {
    const char* what;
    std::function<void(bool on)> change;
    const char* calls;
  } cases[] = {
      {"a texture", [&](bool on) { device->SetTexture(0, on ? second : first); },
       "glActiveTexture glBindTexture glDrawArrays"},
      {"a sampler's filter",
       [&](bool on) {
         device->SetSamplerState(0, D3DSAMP_MAGFILTER, on ? D3DTEXF_LINEAR : D3DTEXF_POINT);
       },
       "glDrawArrays glSamplerParameteri"},
      {"a sampler's border colour",
       [&](bool on) { device->SetSamplerState(0, D3DSAMP_BORDERCOLOR, on ? 0xFF123456u : 0u); },
       "glDrawArrays glSamplerParameterfv"},
      {"a blend factor",
       [&](bool on) {
         device->SetRenderState(D3DRS_DESTBLEND, on ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
       },
       "glBlendFuncSeparate glDrawArrays"},
      {"the blend operation",
       [&](bool on) {
         device->SetRenderState(D3DRS_BLENDOP, on ? D3DBLENDOP_SUBTRACT : D3DBLENDOP_ADD);
       },
       "glBlendEquationSeparate glDrawArrays"},
      {"blending", [&](bool on) { device->SetRenderState(D3DRS_ALPHABLENDENABLE, !on); },
       "glDisable glDrawArrays"},
      {"the depth function",
       [&](bool on) {
         device->SetRenderState(D3DRS_ZFUNC, on ? D3DCMP_ALWAYS : D3DCMP_LESSEQUAL);
       },
       "glDepthFunc glDrawArrays"},
      {"depth writes", [&](bool on) { device->SetRenderState(D3DRS_ZWRITEENABLE, !on); },
       "glDepthMask glDrawArrays"},
      {"the depth test", [&](bool on) { device->SetRenderState(D3DRS_ZENABLE, !on); },
       "glDisable glDrawArrays"},
      {"the fill mode",
       [&](bool on) {
         device->SetRenderState(D3DRS_FILLMODE, on ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
       },
       "glDrawArrays glPolygonMode"},
      {"the colour write mask",
       [&](bool on) { device->SetRenderState(D3DRS_COLORWRITEENABLE, on ? 0x7u : 0xFu); },
       "glColorMask glDrawArrays"},
      {"the cull mode",
       [&](bool on) {
         device->SetRenderState(D3DRS_CULLMODE, on ? D3DCULL_CCW : D3DCULL_NONE);
       },
       "glCullFace glDrawArrays glEnable"},
      {"the depth bias",
       [&](bool on) {
         device->SetRenderState(D3DRS_DEPTHBIAS, biasBits(on ? 0.001f : 0.0f));
       },
       "glDrawArrays glEnable glEnable glEnable glPolygonOffset"},
      {"the scissor test",
       [&](bool on) {
         device->SetScissorRect(on ? &inner : &all);
         device->SetRenderState(D3DRS_SCISSORTESTENABLE, on);
       },
       "glDrawArrays glEnable glScissor"},
      // Without the scissor test its rectangle sets nothing.
      {"the scissor rectangle alone", [&](bool on) { device->SetScissorRect(on ? &inner : &all); },
       "glDrawArrays"},
      // The viewport feeds the program too (Direct3D's pixel centres).
      {"the viewport", [&](bool on) { device->SetViewport(on ? &part : &whole); },
       "glDrawArrays glUniform4f glViewport"},
      {"the depth range", [&](bool on) { device->SetViewport(on ? &nearer : &whole); },
       "glDepthRange glDrawArrays"},
      {"the view transform", [&](bool on) { device->SetTransform(D3DTS_VIEW, on ? &moved : &still); },
       "glDrawArrays glUniformMatrix4fv"},
      {"the world transform",
       [&](bool on) { device->SetTransform(D3DTS_WORLD, on ? &moved : &still); },
       "glDrawArrays glUniformMatrix4fv glUniformMatrix4fv"},
      {"a clip plane", [&](bool on) { device->SetClipPlane(0, on ? tilted : facing); },
       "glDrawArrays glUniform4fv"},
  };
  begin();
  draw();
  draw();
  for (const auto& c : cases) {
    EXPECT_EQ(callNames(callsOf([&] {
                c.change(true);
                draw();
              })),
              c.calls)
        << c.what;
    c.change(false);
    draw();
    // Back in the state of the draws before: nothing to set.
    EXPECT_EQ(callNames(callsOf([&] { draw(); })), "glDrawArrays") << c.what << " put back";
  }
  finish();
}

// A draw after each kind of work that sets GL state outside a draw keeps
// to its own states: the colour write mask (red only) and the scissor
// rectangle, which a clear, a fill and a copy each change.
TEST_F(D3D9GlStateTest, DrawsAfterClearsFillsAndCopiesKeepTheirStates) {
  device->SetTexture(0, nullptr);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  device->SetRenderState(D3DRS_ZENABLE, 0);
  device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
  device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED);
  const RECT inner{4, 4, 8, 8};
  device->SetScissorRect(&inner);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  owned.push_back(back);
  IDirect3DSurface9* plain = plainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
  ASSERT_NE(plain, nullptr);
  // The work, and what lies under the second quad inside the rectangle and
  // outside it: a clear keeps to the rectangle, a fill of another surface
  // leaves the target alone, a copy replaces all of it.
  const struct {
    std::function<void()> work;
    uint32_t inside, outside;
  } cases[] = {
      {[&] { ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000040u, 1.0f, 0), D3D_OK); },
       0xFF000040u, 0xFF0000FFu},
      {[&] { ASSERT_EQ(device->ColorFill(plain, nullptr, 0xFF00FF00u), D3D_OK); }, 0xFF0000FFu,
       0xFF0000FFu},
      {[&] { ASSERT_EQ(device->StretchRect(plain, nullptr, back, nullptr, D3DTEXF_NONE), D3D_OK); },
       0xFF00FF00u, 0xFF00FF00u},
  };
  int i = 0;
  for (const auto& c : cases) {
    // Blue everywhere, a white quad, the work, a white quad.
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    drawLitQuad(0.5f, 0, 0, -1, 0xFFFFFFFFu);
    c.work();
    drawLitQuad(0.5f, 0, 0, -1, 0xFFFFFFFFu);
    finish();
    // Inside the rectangle only red is written over what lay under it.
    EXPECT_TRUE(nearColour(pixel(5, 5), c.inside | 0x00FF0000u)) << i;
    EXPECT_TRUE(nearColour(pixel(7, 7), c.inside | 0x00FF0000u)) << i;
    EXPECT_TRUE(nearColour(pixel(1, 1), c.outside)) << i;
    EXPECT_TRUE(nearColour(pixel(9, 5), c.outside)) << i;
    ++i;
  }
}

// Two devices on the one context: each draw sets what the other left.
TEST_F(D3D9GlStateTest, ADeviceDrawsInItsOwnStateAfterAnotherDrew) {
  auto p = windowed(kWidth, kHeight);
  IDirect3DDevice9* other = nullptr;
  ASSERT_EQ(gl->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                             &other),
            D3D_OK);
  device->SetTexture(0, nullptr);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  device->SetRenderState(D3DRS_ZENABLE, 0);
  device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
  begin(0xFF000000u);
  drawLitQuad(0.5f, 0, 0, -1, 0xFFFF0000u);
  // The other device writes no colour and blends to nothing.
  IDirect3DVertexDeclaration9* declaration = nullptr;
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
      {0, 24, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
      {0, 28, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
      D3DDECL_END()};
  ASSERT_EQ(other->CreateVertexDeclaration(elements, &declaration), D3D_OK);
  IDirect3DVertexBuffer9* vertices = nullptr;
  ASSERT_EQ(other->CreateVertexBuffer(4 * sizeof(LitVertex), 0, 0, D3DPOOL_MANAGED, &vertices,
                                      nullptr),
            D3D_OK);
  const LitVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0xFF00FF00u, 0, 0},
                             {1, 1, 0.5f, 0, 0, -1, 0xFF00FF00u, 1, 0},
                             {-1, -1, 0.5f, 0, 0, -1, 0xFF00FF00u, 0, 1},
                             {1, -1, 0.5f, 0, 0, -1, 0xFF00FF00u, 1, 1}};
  void* data = nullptr;
  ASSERT_EQ(vertices->Lock(0, 0, &data, 0), D3D_OK);
  std::memcpy(data, quad, sizeof quad);
  ASSERT_EQ(vertices->Unlock(), D3D_OK);
  other->SetRenderState(D3DRS_LIGHTING, 0);
  other->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  other->SetRenderState(D3DRS_ZENABLE, 0);
  other->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
  other->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  other->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
  other->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  ASSERT_EQ(other->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(other->BeginScene(), D3D_OK);
  other->SetVertexDeclaration(declaration);
  other->SetStreamSource(0, vertices, 0, sizeof(LitVertex));
  ASSERT_EQ(other->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  ASSERT_EQ(other->EndScene(), D3D_OK);
  ASSERT_EQ(other->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // This device's quad, drawn again: blue where it was red.
  drawLitQuad(0.5f, 0, 0, -1, 0xFF0000FFu);
  finish();
  EXPECT_EQ(pixel(8, 8), 0xFF0000FFu);
  EXPECT_EQ(static_cast<gl::Device9*>(other)->frontImage()[8 * kWidth + 8], 0xFF000000u);
  declaration->Release();
  vertices->Release();
  EXPECT_EQ(other->Release(), 0u);
}

}  // namespace
