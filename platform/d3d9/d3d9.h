// The Direct3D 9 interfaces the engine calls: the Direct3D object (adapters,
// modes, capability checks, device creation), the device with its state
// setters and draws, its resources (vertex and index buffers, vertex
// declarations, textures and cube textures with the surfaces of their levels,
// volume textures,
// shaders) and its queries. Each is an abstract interface with reference
// counting; the backends implement them beside this common layer (the
// software device in d3d9_software/, the OpenGL one in d3d9_gl/).
// The library "d3d9.dll" with its entry "Direct3DCreate9" is present by
// default through LoadLibraryA (d3d9_test.h can take it away).
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9_resource_types.h"
#include "platform/d3d9/d3d9_states.h"
#include "platform/d3d9/d3d9_types.h"

namespace platform {

class IDirect3DDevice9;
class IDirect3DQuery9;
class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;
class IDirect3DVertexDeclaration9;
class IDirect3DBaseTexture9;
class IDirect3DTexture9;
class IDirect3DCubeTexture9;
class IDirect3DVolumeTexture9;
class IDirect3DSurface9;
class IDirect3DVertexShader9;
class IDirect3DPixelShader9;

class IDirect3DUnknown {
 public:
  virtual uint32_t AddRef() = 0;
  // Drops one reference; the object is destroyed at 0. The count left.
  virtual uint32_t Release() = 0;

 protected:
  virtual ~IDirect3DUnknown() = default;
};

class IDirect3D9 : public IDirect3DUnknown {
 public:
  virtual uint32_t GetAdapterCount() = 0;
  virtual HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags,
                                       D3DADAPTER_IDENTIFIER9* identifier) = 0;
  virtual uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) = 0;
  virtual HRESULT EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode,
                                   D3DDISPLAYMODE* out) = 0;
  virtual HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* out) = 0;
  virtual HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                  D3DFORMAT backBufferFormat, bool windowed) = 0;
  virtual HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                    uint32_t usage, D3DRESOURCETYPE resourceType,
                                    D3DFORMAT checkFormat) = 0;
  virtual HRESULT CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type,
                                             D3DFORMAT surfaceFormat, bool windowed,
                                             D3DMULTISAMPLE_TYPE multiSample,
                                             uint32_t* qualityLevels) = 0;
  virtual HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type,
                                         D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                         D3DFORMAT depthStencilFormat) = 0;
  virtual HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
  virtual HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, HWND focusWindow,
                               uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                               IDirect3DDevice9** device) = 0;
};

class IDirect3DDevice9 : public IDirect3DUnknown {
 public:
  // The platform's own capability, beside Direct3D's: whether the device
  // rasterises what it is given (deviceDrawsPixels in d3d9_backend.h asks
  // it). A device that only records its draws says no.
  virtual bool drawsPixels() const { return false; }
  // Whether BeginScene was called without its EndScene yet, so that a
  // writer drawing into the device's targets joins the open scene.
  virtual bool sceneOpen() const { return false; }
  virtual HRESULT TestCooperativeLevel() = 0;
  // Makes the swap chain again with `parameters` (filled in as at
  // creation): the back buffer and automatic depth-stencil surface are new,
  // every state is back to its default and nothing stays bound. Refused
  // with D3DERR_INVALIDCALL while a default-pool resource of the device or
  // a reference to its back buffer or automatic depth surface is held,
  // with D3DERR_DEVICELOST while the display is still taken; a refused
  // reset leaves the device waiting for another (D3DERR_DEVICENOTRESET).
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
  virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // Source and destination rectangles may be null (the whole buffer); the
  // override window and the dirty region must be null here.
  virtual HRESULT Present(const RECT* source, const RECT* destination, HWND overrideWindow,
                          const void* dirtyRegion) = 0;
  virtual HRESULT Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color,
                        float z, uint32_t stencil) = 0;
  virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
  virtual void SetGammaRamp(uint32_t swapChain, uint32_t flags, const D3DGAMMARAMP* ramp) = 0;
  virtual void GetGammaRamp(uint32_t swapChain, D3DGAMMARAMP* ramp) = 0;
  // The rectangle draws and clears keep to while D3DRS_SCISSORTESTENABLE
  // is set; the whole render target after SetRenderTarget.
  virtual HRESULT SetScissorRect(const RECT* rect) = 0;
  virtual HRESULT GetScissorRect(RECT* rect) = 0;
  virtual HRESULT SetClipPlane(uint32_t index, const float* plane) = 0;
  virtual HRESULT GetClipPlane(uint32_t index, float* plane) = 0;
  virtual HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) = 0;

  // Resources. `sharedHandle` must be null.
  virtual HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, void** sharedHandle) = 0;
  virtual HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                                    void** sharedHandle) = 0;
  // Levels 0 makes the whole chain down to 1 x 1.
  virtual HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                                void** sharedHandle) = 0;
  // A cube of six square faces, each with the same level chain.
  virtual HRESULT CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage,
                                    D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DCubeTexture9** texture, void** sharedHandle) = 0;
  // A volume of `depth` slices, each level halving every side (at least 1);
  // refused by a device whose caps have no D3DPTEXTURECAPS_VOLUMEMAP.
  virtual HRESULT CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth,
                                      uint32_t levels, uint32_t usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                      void** sharedHandle) = 0;
  // The list ends with D3DDECL_END().
  virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                          IDirect3DVertexDeclaration9** declaration) = 0;
  // The byte code begins with its version token and ends with the end token.
  virtual HRESULT CreateVertexShader(const uint32_t* function,
                                     IDirect3DVertexShader9** shader) = 0;
  virtual HRESULT CreatePixelShader(const uint32_t* function, IDirect3DPixelShader9** shader) = 0;

  // State. The device holds a reference to every object bound to it.
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) = 0;
  virtual HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) = 0;
  virtual HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                                       uint32_t value) = 0;
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT SetLight(uint32_t index, const D3DLIGHT9* light) = 0;
  virtual HRESULT LightEnable(uint32_t index, int32_t enable) = 0;
  virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
  virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
  virtual HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer,
                                  uint32_t offset, uint32_t stride) = 0;
  virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
  virtual HRESULT SetTexture(uint32_t sampler, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
  virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
  // Float constant registers: `count` four-float registers from `start` on.
  virtual HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
  virtual HRESULT GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) = 0;
  virtual HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
  virtual HRESULT GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count) = 0;
  // Integer constant registers of four ints and boolean ones of one BOOL:
  // `count` registers from `start` on.
  virtual HRESULT SetVertexShaderConstantI(uint32_t start, const int32_t* data,
                                           uint32_t count) = 0;
  virtual HRESULT GetVertexShaderConstantI(uint32_t start, int32_t* data, uint32_t count) = 0;
  virtual HRESULT SetVertexShaderConstantB(uint32_t start, const int32_t* data,
                                           uint32_t count) = 0;
  virtual HRESULT GetVertexShaderConstantB(uint32_t start, int32_t* data, uint32_t count) = 0;
  virtual HRESULT SetPixelShaderConstantI(uint32_t start, const int32_t* data,
                                          uint32_t count) = 0;
  virtual HRESULT GetPixelShaderConstantI(uint32_t start, int32_t* data, uint32_t count) = 0;
  virtual HRESULT SetPixelShaderConstantB(uint32_t start, const int32_t* data,
                                          uint32_t count) = 0;
  virtual HRESULT GetPixelShaderConstantB(uint32_t start, int32_t* data, uint32_t count) = 0;

  // Render targets and surfaces. The device starts drawing into its back
  // buffer with its automatic depth-stencil surface (none without one).
  virtual HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE type,
                                IDirect3DSurface9** surface) = 0;
  // A depth-stencil surface of a depth format; `sharedHandle` must be null.
  virtual HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE multiSample, uint32_t quality,
                                            bool discard, IDirect3DSurface9** surface,
                                            void** sharedHandle) = 0;
  // A colour surface outside any texture (not in the managed pool).
  virtual HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                              D3DPOOL pool, IDirect3DSurface9** surface,
                                              void** sharedHandle) = 0;
  // Draws and clears go to this surface (index 0 must not be null); the
  // viewport becomes the whole surface.
  virtual HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) = 0;
  // The surface with a reference added; D3DERR_NOTFOUND when none is set.
  virtual HRESULT GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) = 0;
  // Null draws without depth and stencil.
  virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
  virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
  // Copies a rectangle of one video-memory surface into a rectangle of a
  // render target or plain surface, scaling when the sizes differ. Null
  // rectangles stand for the whole surface.
  virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                              IDirect3DSurface9* destination, const RECT* destinationRect,
                              D3DTEXTUREFILTERTYPE filter) = 0;
  // Copies a rectangle of a system-memory surface to `destinationPoint` of
  // a default-pool surface of the same format, unscaled (null rectangle:
  // the whole source; null point: the origin). Not for depth surfaces.
  virtual HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                                IDirect3DSurface9* destination,
                                const POINT* destinationPoint) = 0;
  // Fills a rectangle (null: the whole surface) of a default-pool render
  // target or plain surface with `color`, whatever the viewport and
  // scissor.
  virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) = 0;
  // Copies a render target into a system-memory surface of the same size
  // and format.
  virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                      IDirect3DSurface9* destination) = 0;
  // Draws from the bound streams (and indices), inside the scene brackets.
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex,
                                uint32_t primitiveCount) = 0;
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex,
                                       uint32_t minVertexIndex, uint32_t numVertices,
                                       uint32_t startIndex, uint32_t primitiveCount) = 0;
};

class IDirect3DVertexBuffer9 : public IDirect3DUnknown {
 public:
  // Size 0 locks from the offset to the end.
  virtual HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

class IDirect3DIndexBuffer9 : public IDirect3DUnknown {
 public:
  virtual HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

class IDirect3DVertexDeclaration9 : public IDirect3DUnknown {
 public:
  // Without `elements` only the count (the end marker included) is given.
  virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, uint32_t* count) = 0;
};

class IDirect3DBaseTexture9 : public IDirect3DUnknown {
 public:
  virtual uint32_t GetLevelCount() = 0;
  virtual D3DRESOURCETYPE GetType() = 0;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
 public:
  virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) = 0;
  // A null rectangle locks the whole level.
  virtual HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                           uint32_t flags) = 0;
  virtual HRESULT UnlockRect(uint32_t level) = 0;
  // A level as a surface; the surface holds a reference to the texture.
  virtual HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) = 0;
};

class IDirect3DCubeTexture9 : public IDirect3DBaseTexture9 {
 public:
  virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT* locked,
                           const RECT* rect, uint32_t flags) = 0;
  virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, uint32_t level) = 0;
  virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level,
                                    IDirect3DSurface9** surface) = 0;
};

class IDirect3DVolumeTexture9 : public IDirect3DBaseTexture9 {
 public:
  virtual HRESULT GetLevelDesc(uint32_t level, D3DVOLUME_DESC* desc) = 0;
  // A null box locks the whole level.
  virtual HRESULT LockBox(uint32_t level, D3DLOCKED_BOX* locked, const D3DBOX* box,
                          uint32_t flags) = 0;
  virtual HRESULT UnlockBox(uint32_t level) = 0;
};

// One level of a texture (or of a cube face): its pixels under the same
// locking rules as the texture's own LockRect.
class IDirect3DSurface9 : public IDirect3DUnknown {
 public:
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) = 0;
  virtual HRESULT UnlockRect() = 0;
};

// Shaders hand their byte code back: without `data` only its size in bytes.
class IDirect3DVertexShader9 : public IDirect3DUnknown {
 public:
  virtual HRESULT GetFunction(void* data, uint32_t* size) = 0;
};

class IDirect3DPixelShader9 : public IDirect3DUnknown {
 public:
  virtual HRESULT GetFunction(void* data, uint32_t* size) = 0;
};

class IDirect3DQuery9 : public IDirect3DUnknown {
 public:
  virtual D3DQUERYTYPE GetType() = 0;
  virtual uint32_t GetDataSize() = 0;
  virtual HRESULT Issue(uint32_t flags) = 0;
  // S_OK once the commands before the last issue are done, S_FALSE while
  // they are not.
  virtual HRESULT GetData(void* data, uint32_t size, uint32_t flags) = 0;
};

// The entry point of the library, as GetProcAddress hands it out.
using Direct3DCreate9Proc = IDirect3D9* (*)(uint32_t sdkVersion);

}  // namespace platform
