// A rain segment renderer for GL tests: draws a scene of triangles from
// above as the engine's top-down pass does, into a render target with a
// depth buffer, either through the height-writing texture stages or through
// programs the test sets up, and reads the target back.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "render/height_trace_stages.h"
#include "render/proc_render_target.h"
#include "world/rain_map_tracer.h"

namespace top_down_height_test {

using namespace platform;

// Renders a triangle list from above into an off-screen target, one rain segment at a time, and
// hands the pixels back as tightly packed BGRA rows. The caller runs prepare() for a size first,
// then renderSegment() with that same size as often as needed; release() or the destructor frees
// the target. Each segment saves the device's target and depth surface, draws with either the
// fixed height stages or the test's own programs, restores both surfaces and then copies the
// result to system memory.
struct ScenePoint {
  float x, y, z;
};

// Sets programs up for a segment: the area's projection and the bottom.
using TracingPrograms = std::function<void(const D3DMATRIX& projection, float bottom)>;

// The device and the vertex buffer are borrowed: no reference is added or released here, so both
// must outlive the renderer.
class TopDownHeightRenderer final : public RainSegmentRenderer {
 public:
  // SCENE is a triangle list in world space; BUFFER must hold it.
  TopDownHeightRenderer(IDirect3DDevice9* device, IDirect3DVertexBuffer9* buffer,
                        std::vector<ScenePoint> scene, TracingPrograms programs = nullptr)
      : m_device(device),
        m_buffer(buffer),
        m_scene(std::move(scene)),
        m_programs(std::move(programs)) {}
  ~TopDownHeightRenderer() override { release(); }

  bool prepare(int32_t width, int32_t height) override {
    // Releasing first lets prepare() be called again with another size without leaking the earlier
    // surfaces.
    release();
    const D3DVERTEXELEMENT9 position[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    // The chain stops at the first failure and returns false; what was made up to then stays in
    // the members until the next release(). The height stages are created only when the test gave
    // no programs.
    return m_device->CreateTexture(uint32_t(width), uint32_t(height), 1, D3DUSAGE_RENDERTARGET,
                                   D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &m_target,
                                   nullptr) == D3D_OK &&
           m_device->CreateDepthStencilSurface(uint32_t(width), uint32_t(height), D3DFMT_D24S8,
                                               D3DMULTISAMPLE_NONE, 0, 1, &m_depth,
                                               nullptr) == D3D_OK &&
           m_device->CreateVertexDeclaration(position, &m_declaration) == D3D_OK &&
           (m_programs || m_stages.create(m_device));
  }

  void release() override {
    if (m_target) m_target->Release();
    if (m_depth) m_depth->Release();
    if (m_declaration) m_declaration->Release();
    // Nulling the pointers makes a second call harmless, which matters because both prepare() and
    // the destructor call release().
    m_target = nullptr;
    m_depth = nullptr;
    m_declaration = nullptr;
    m_stages.release();
  }

  bool renderSegment(float centreX, float centreZ, float sizeX, float sizeZ, float, float bottom,
                     int32_t width, int32_t height, std::vector<uint8_t>& bgra) override {
    // The count goes up before anything can fail, so it counts requests and not successful draws.
    ++segments;
    IDirect3DSurface9* level = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* backDepth = nullptr;
    if (m_target->GetSurfaceLevel(0, &level) != D3D_OK) return false;
    // Both getters add a reference to the surface they return, which is why the two are released
    // after being restored below.
    m_device->GetRenderTarget(0, &backBuffer);
    m_device->GetDepthStencilSurface(&backDepth);
    m_device->SetRenderTarget(0, level);
    m_device->SetDepthStencilSurface(m_depth);
    // Colour is cleared to zero and depth to the far value 1, so pixels that no triangle covers
    // read back as zero.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    m_device->BeginScene();
    D3DMATRIX identity{};
    // The scene is already in world space, so world and view stay identity and the projection
    // alone maps the area to the target.
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    const ProcRenderTarget::ShadowArea area{centreX, centreZ, sizeX, sizeZ, bottom};
    const D3DMATRIX projection = ProcRenderTarget::topDownProjection(area);
    m_device->SetRenderState(D3DRS_ZENABLE, 1);
    m_device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    // With this depth test the surface nearest to the viewer above wins, whatever order the
    // triangles come in.
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // Without culling, the winding of the test's triangles doesn't matter.
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    if (m_programs) {
      m_programs(projection, bottom);
    } else {
      m_device->SetVertexShader(nullptr);
      m_device->SetPixelShader(nullptr);
      m_device->SetTransform(D3DTS_WORLD, &identity);
      m_device->SetTransform(D3DTS_VIEW, &identity);
      m_device->SetTransform(D3DTS_PROJECTION, &projection);
      // The bottom has to be set before the stages are applied to the device.
      m_stages.setBottom(bottom);
      m_stages.applyToDevice(m_device);
    }
    bool drawn = drawScene();
    m_device->EndScene();
    m_device->SetRenderTarget(0, backBuffer);
    m_device->SetDepthStencilSurface(backDepth);
    if (backBuffer) backBuffer->Release();
    if (backDepth) backDepth->Release();
    // The pixels are read only after a successful draw, but the level's reference is released
    // either way.
    drawn = drawn && readBack(level, width, height, bgra);
    level->Release();
    return drawn;
  }

  int segments = 0;

 private:
  // The scene is copied into the buffer anew for each draw, so tests may share one buffer between
  // renderers.
  bool drawScene() {
    void* data = nullptr;
    const uint32_t bytes = uint32_t(m_scene.size() * sizeof(ScenePoint));
    if (m_buffer->Lock(0, bytes, &data, D3DLOCK_DISCARD) != D3D_OK) return false;
    std::memcpy(data, m_scene.data(), bytes);
    m_buffer->Unlock();
    m_device->SetVertexDeclaration(m_declaration);
    m_device->SetStreamSource(0, m_buffer, 0, sizeof(ScenePoint));
    // Three points make one triangle: 6 points give 2, and a leftover point or two is not drawn.
    return m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, uint32_t(m_scene.size() / 3)) ==
           D3D_OK;
  }

  // Copies the target through a system memory surface, since a default-pool render target texture
  // can't be locked directly. On failure the output vector is left as it was.
  bool readBack(IDirect3DSurface9* level, int32_t width, int32_t height,
                std::vector<uint8_t>& bgra) {
    IDirect3DSurface9* copy = nullptr;
    if (m_device->CreateOffscreenPlainSurface(uint32_t(width), uint32_t(height), D3DFMT_A8R8G8B8,
                                              D3DPOOL_SYSTEMMEM, &copy, nullptr) != D3D_OK) {
      return false;
    }
    D3DLOCKED_RECT locked;
    bool ok = m_device->GetRenderTargetData(level, copy) == D3D_OK &&
              copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK;
    if (ok) {
      const size_t row = size_t(width) * 4;
      bgra.assign(row * size_t(height), 0);
      for (int32_t y = 0; y < height; ++y) {
        // Rows are copied one by one because the locked pitch may be larger than the row: at a
        // width of 5 the output row is 20 bytes, whatever the pitch.
        std::memcpy(bgra.data() + size_t(y) * row,
                    static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch),
                    row);
      }
      copy->UnlockRect();
    }
    copy->Release();
    return ok;
  }

  IDirect3DDevice9* m_device;
  IDirect3DVertexBuffer9* m_buffer;
  std::vector<ScenePoint> m_scene;
  TracingPrograms m_programs;
  IDirect3DTexture9* m_target = nullptr;
  IDirect3DSurface9* m_depth = nullptr;
  IDirect3DVertexDeclaration9* m_declaration = nullptr;
  HeightTraceStages m_stages;
};

}  // namespace top_down_height_test
