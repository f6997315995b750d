// The software Direct3D 9: the Direct3D object that answers from the
// scripted adapters (d3d9_test.h), the device over real pixel buffers and its
// event queries. The device keeps a back buffer and a depth-stencil buffer in
// memory (planes of one value take none, software_plane.h); Clear writes
// them, Present copies the back buffer into a front image that tests and
// screenshots read. Scene brackets, viewports, gamma
// ramps, clip planes and the whole pipeline state (device_state.h)
// are kept and checked as the platform checks them; resources live in
// memory (software_resources.h); every call is recorded while recording is
// on (d3d9_test.h). Draws are checked
// against the bound declaration, streams and indices and recorded with the
// state in force; nothing is rasterised yet, a rasteriser goes behind
// `rasterise` (software_draw.cpp).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9/direct3d_adapters.h"
#include "platform/d3d9/device_state.h"
#include "platform/d3d9/present_pacer.h"
#include "platform/d3d9_software/software_plane.h"
#include "platform/d3d9_software/software_resources.h"
#include "platform/d3d9_software/software_surface.h"
#include "platform/d3d9_software/software_texture.h"

namespace platform {

// A colour surface of 32-bit pixels (D3DCOLOR order), top row first.
struct SoftwareSurface {
  uint32_t width = 0;
  uint32_t height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  SoftwarePlane<uint32_t> pixels;

  void resize(uint32_t w, uint32_t h, D3DFORMAT f);
  uint32_t pixel(uint32_t x, uint32_t y) const;
  // Fills the part of [x1, x2) x [y1, y2) that lies on the surface.
  void fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t value);
};

// A depth-stencil surface: one depth value and one stencil value per pixel.
struct SoftwareDepthBuffer {
  uint32_t width = 0;
  uint32_t height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  SoftwarePlane<float> depth;
  SoftwarePlane<uint8_t> stencil;

  // A width by height buffer of depth 1 and stencil 0.
  void reset(uint32_t w, uint32_t h, D3DFORMAT f) {
    const size_t count = size_t(w) * h;
    width = w;
    height = h;
    format = f;
    depth.assign(count, 1.0f);
    stencil.assign(count, 0);
  }
};

// The software Direct3D object: the shared adapters and checks, and
// software devices.
class SoftwareDirect3D9 : public Direct3DAdapters {
 protected:
  IDirect3DDevice9* makeDevice(uint32_t adapter, D3DDEVTYPE type, HWND window,
                               uint32_t behaviorFlags, const D3DPRESENT_PARAMETERS& parameters,
                               const D3DCAPS9& caps) override;
};

class SoftwareDevice9 : public IDirect3DDevice9 {
 public:
  SoftwareDevice9(IDirect3D9* owner, uint32_t adapter, D3DDEVTYPE type, HWND window,
                  uint32_t behaviorFlags, const D3DPRESENT_PARAMETERS& parameters,
                  const D3DCAPS9& caps);

  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT TestCooperativeLevel() override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Present(const RECT* source, const RECT* destination, HWND overrideWindow,
                  const void* dirtyRegion) override;
  HRESULT Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z,
                uint32_t stencil) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  void SetGammaRamp(uint32_t swapChain, uint32_t flags, const D3DGAMMARAMP* ramp) override;
  void GetGammaRamp(uint32_t swapChain, D3DGAMMARAMP* ramp) override;
  HRESULT SetScissorRect(const RECT* rect) override;
  HRESULT GetScissorRect(RECT* rect) override;
  HRESULT SetClipPlane(uint32_t index, const float* plane) override;
  HRESULT GetClipPlane(uint32_t index, float* plane) override;
  HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override;

  HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer9** buffer, void** sharedHandle) override;
  HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** buffer, void** sharedHandle) override;
  HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                        D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                        void** sharedHandle) override;
  HRESULT CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage, D3DFORMAT format,
                            D3DPOOL pool, IDirect3DCubeTexture9** texture,
                            void** sharedHandle) override;
  HRESULT CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                              uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DVolumeTexture9** texture, void** sharedHandle) override;
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                  IDirect3DVertexDeclaration9** declaration) override;
  HRESULT CreateVertexShader(const uint32_t* function, IDirect3DVertexShader9** shader) override;
  HRESULT CreatePixelShader(const uint32_t* function, IDirect3DPixelShader9** shader) override;

  HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) override;
  HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) override;
  HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                               uint32_t value) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT SetLight(uint32_t index, const D3DLIGHT9* light) override;
  HRESULT LightEnable(uint32_t index, int32_t enable) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
  HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset,
                          uint32_t stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
  HRESULT SetTexture(uint32_t sampler, IDirect3DBaseTexture9* texture) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
  HRESULT GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) override;
  HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
  HRESULT GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count) override;
  HRESULT SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) override;
  HRESULT GetVertexShaderConstantI(uint32_t start, int32_t* data, uint32_t count) override;
  HRESULT SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override;
  HRESULT GetVertexShaderConstantB(uint32_t start, int32_t* data, uint32_t count) override;
  HRESULT SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) override;
  HRESULT GetPixelShaderConstantI(uint32_t start, int32_t* data, uint32_t count) override;
  HRESULT SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override;
  HRESULT GetPixelShaderConstantB(uint32_t start, int32_t* data, uint32_t count) override;

  HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE type,
                        IDirect3DSurface9** surface) override;
  HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                    D3DMULTISAMPLE_TYPE multiSample, uint32_t quality,
                                    bool discard, IDirect3DSurface9** surface,
                                    void** sharedHandle) override;
  HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DSurface9** surface,
                                      void** sharedHandle) override;
  HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) override;
  HRESULT GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) override;
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
  HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                      IDirect3DSurface9* destination, const RECT* destinationRect,
                      D3DTEXTUREFILTERTYPE filter) override;
  HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget,
                              IDirect3DSurface9* destination) override;
  HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                        IDirect3DSurface9* destination, const POINT* destinationPoint) override;
  HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex,
                        uint32_t primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex,
                               uint32_t minVertexIndex, uint32_t numVertices,
                               uint32_t startIndex, uint32_t primitiveCount) override;

  // What tests read.
  int serial() const { return m_serial; }
  uint32_t adapterOrdinal() const { return m_adapter; }
  D3DDEVTYPE deviceType() const { return m_type; }
  HWND window() const { return m_window; }
  uint32_t behaviorFlags() const { return m_behaviorFlags; }
  const D3DPRESENT_PARAMETERS& presentParameters() const { return m_parameters; }
  const SoftwareSurface& backBuffer() const { return m_backBuffer; }
  const SoftwareSurface& frontImage() const { return m_front; }
  const SoftwareDepthBuffer& depthBuffer() const { return m_depth; }
  // The surface draws and clears go to, and the depth-stencil surface in
  // use (null for none).
  SoftwareSurfaceBase9* renderTargetSurface() const { return m_renderTarget; }
  SoftwareSurfaceBase9* depthStencilSurface() const { return m_depthSurface; }
  // The gamma ramp set last (the identity until one is set).
  const D3DGAMMARAMP& gammaRamp() const { return m_gamma; }
  bool inScene() const { return m_inScene; }
  bool sceneOpen() const override { return m_inScene; }
  bool isLost() const { return m_lost; }
  int presentCount() const { return m_presents; }
  void markLost() { m_lost = true; }
  // The pipeline state now, and a shared copy of it (made again only after
  // a change).
  const DeviceState& state() const { return m_state; }
  std::shared_ptr<const DeviceState> snapshot();
  // The bound objects.
  SoftwareVertexDeclaration9* boundDeclaration() const { return m_declaration; }
  SoftwareVertexBuffer9* boundStream(uint32_t stream) const {
    return stream < kDeviceStreams ? m_streams[stream] : nullptr;
  }
  SoftwareIndexBuffer9* boundIndices() const { return m_indices; }
  SoftwareTexture9* boundTexture(uint32_t sampler) const;
  SoftwareCubeTexture9* boundCubeTexture(uint32_t sampler) const;
  SoftwareVertexShader9* boundVertexShader() const { return m_vertexShader; }
  SoftwarePixelShader9* boundPixelShader() const { return m_pixelShader; }

 private:
  ~SoftwareDevice9() override;
  void record(const char* method, HRESULT result, std::vector<double> args,
              const RECT* rect = nullptr) const;
  void record(const char* method, HRESULT result, std::initializer_list<double> args,
              const RECT* rect = nullptr) const;
  // The integer or boolean registers `block` gives of the constants,
  // `width` ints each.
  using IntBlock = int32_t* (*)(ShaderConstants&);
  HRESULT setIntConstants(const char* method, IntBlock block, uint32_t registers, uint32_t width,
                          uint32_t start, const int32_t* data, uint32_t count);
  HRESULT getIntConstants(IntBlock block, uint32_t registers, uint32_t width, uint32_t start,
                          int32_t* data, uint32_t count) const;
  // The state for writing: the shared copy no longer matches it.
  DeviceState& changeState() {
    m_snapshot.reset();
    return m_state;
  }
  // Whether a resource was made by this device.
  template <typename T>
  bool owns(const T* resource) const {
    return resource && resource->deviceSerial() == m_serial;
  }
  // One of this device's surfaces, or null.
  SoftwareSurfaceBase9* ownSurface(IDirect3DSurface9* surface) const;
  // Present's copy of `area` (on the back buffer) into the front image.
  void presentArea(const RECT& area);
  // Makes `surface` the render target in the state the draws record.
  void noteTargets();
  // D3D_OK when a draw of `vertices` vertices from `first` on (as the
  // streams see them) reads only memory of the bound streams.
  HRESULT checkStreams(int64_t first, int64_t last) const;
  HRESULT checkDrawCommon(D3DPRIMITIVETYPE type, uint32_t primitiveCount,
                          uint32_t* vertexCount) const;
  // Drops every binding; the render target and depth surface go back to
  // the device's own.
  void unbindAll();
  // Records a draw that passed its checks and hands it on.
  void acceptDraw(test::D3D9Draw draw);
  // Where a rasteriser will turn a checked draw into pixels of the current
  // render target; nothing is drawn yet.
  void rasterise(const test::D3D9Draw& draw) {}

  IDirect3D9* m_owner;
  int m_serial;
  uint32_t m_references = 1;
  uint32_t m_adapter;
  D3DDEVTYPE m_type;
  HWND m_window;
  uint32_t m_behaviorFlags;
  D3DPRESENT_PARAMETERS m_parameters;
  D3DCAPS9 m_caps;
  SoftwareSurface m_backBuffer;
  SoftwareSurface m_front;
  SoftwareDepthBuffer m_depth;
  D3DGAMMARAMP m_gamma;
  // The device's own surfaces of its back buffer and automatic depth
  // buffer (null without one), and the surfaces in use, each holding one
  // reference.
  SoftwareBackBufferSurface9* m_backBufferSurface = nullptr;
  SoftwareDepthSurface9* m_autoDepthSurface = nullptr;
  SoftwareSurfaceBase9* m_renderTarget = nullptr;
  SoftwareSurfaceBase9* m_depthSurface = nullptr;
  DeviceState m_state;
  std::shared_ptr<const DeviceState> m_snapshot;
  // The objects bound, each holding one reference.
  SoftwareVertexDeclaration9* m_declaration = nullptr;
  SoftwareVertexBuffer9* m_streams[kDeviceStreams] = {};
  SoftwareIndexBuffer9* m_indices = nullptr;
  // A sampler holds a plain texture or a cube texture, never both.
  SoftwareTexture9* m_textures[kDeviceSamplers] = {};
  SoftwareCubeTexture9* m_cubeTextures[kDeviceSamplers] = {};
  SoftwareVertexShader9* m_vertexShader = nullptr;
  SoftwarePixelShader9* m_pixelShader = nullptr;
  bool m_inScene = false;
  bool m_lost = false;
  int m_presents = 0;
  PresentPacer m_pacer;
};

class SoftwareQuery9 : public IDirect3DQuery9 {
 public:
  SoftwareQuery9(SoftwareDevice9* device, D3DQUERYTYPE type);

  uint32_t AddRef() override;
  uint32_t Release() override;
  D3DQUERYTYPE GetType() override { return m_type; }
  uint32_t GetDataSize() override;
  HRESULT Issue(uint32_t flags) override;
  HRESULT GetData(void* data, uint32_t size, uint32_t flags) override;

  int serial() const { return m_serial; }

 private:
  ~SoftwareQuery9() override = default;

  SoftwareDevice9* m_device;
  D3DQUERYTYPE m_type;
  int m_serial;
  uint32_t m_references = 1;
  // GetData answers S_FALSE this many more times.
  int m_pending = 0;
  // A disjoint bracket between its begin and its end.
  bool m_building = false;
  // A timestamp's counter at its last issue; a frequency's counter rate.
  uint64_t m_value = 0;
};

// The library's entry point.
IDirect3D9* softwareDirect3DCreate9(uint32_t sdkVersion);

// The software devices alive now, oldest first, under the shared lock.
std::vector<SoftwareDevice9*>& liveSoftwareDevices();

namespace test {
// The newest software device that is still alive, or null.
SoftwareDevice9* currentD3D9Device();
}  // namespace test

}  // namespace platform
