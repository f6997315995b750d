// The Direct3D 9 object and device over OpenGL 3.3 core. The Direct3D
// object answers adapters, modes and format checks from the shared ones
// (direct3d_adapters.h: the same display and description) but names the GL
// renderer as the adapter and reports a fixed-function device (no vertex or
// pixel shader versions, so the engine takes its fixed-function passes)
// unless shader programs are on. The device keeps the whole pipeline state
// in the shared state record (device_state.h), draws
// through GLSL programs generated from it (gl_ffp_source.h) and cached by
// key (gl_program_cache.h), renders into framebuffers made of its surfaces
// and keeps what it presents on the GPU: the front image, which tests and
// the frame capture read, comes back into memory only when it is asked
// for (see frontImage). With shader programs on (gl_shaders.h) it reports
// vs_2_0 and ps_2_0 and draws through programs made of the bound shaders'
// translations (gl_shader_source.h), a fixed-function stage standing in for
// a missing one; with them off it keeps the bodies and draws with fixed
// function (reported once). An event query the GPU does not reach within
// its bound (gl_query.h) leaves the device lost. A reset makes the swap chain again once the program holds no default-pool
// resource of the device (each counts itself in the device's ledger). What
// the device cannot honour (an unknown state, a stage operation it does not
// run, a draw past its streams, a format it does not make) is refused with
// Direct3D's error and reported once per kind. The Direct3D setters mark
// the groups of draw state they feed (gl_device_state.h) and a draw applies
// the marked groups through the context's shadow of GL state, so a draw in
// the state of the one before calls no GL setter; whatever sets GL state
// outside a draw sets it through the shadow and marks the groups it
// disturbed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_state.h"
#include "platform/d3d9/direct3d_adapters.h"
#include "platform/d3d9/present_pacer.h"
#include "platform/d3d9_gl/gl_buffers.h"
#include "platform/d3d9_gl/gl_context.h"
#include "platform/d3d9_gl/gl_device_state.h"
#include "platform/d3d9_gl/gl_program_cache.h"
#include "platform/d3d9_gl/gl_query.h"
#include "platform/d3d9_gl/gl_shader_constants.h"
#include "platform/d3d9_gl/gl_textures.h"
#include "platform/d3d9_gl/gl_timeline.h"

namespace platform {
namespace gl {

// Of the shaders (gl_shaders.h, gl_shader_translator.h), kept out of this
// header so that its users need not see the shader reader's types.
class ShaderLibrary;
struct TranslatedShader;

class Direct3D9 : public Direct3DAdapters {
 public:
  // `context` may be null: every device creation then fails with
  // D3DERR_NOTAVAILABLE and `why` is reported once.
  Direct3D9(std::shared_ptr<Context> context, std::string why);

  HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags,
                               D3DADAPTER_IDENTIFIER9* identifier) override;
  HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                            uint32_t usage, D3DRESOURCETYPE resourceType,
                            D3DFORMAT checkFormat) override;
  HRESULT CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                     bool windowed, D3DMULTISAMPLE_TYPE multiSample,
                                     uint32_t* qualityLevels) override;
  HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
  HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, HWND focusWindow,
                       uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                       IDirect3DDevice9** device) override;

 protected:
  IDirect3DDevice9* makeDevice(uint32_t adapter, D3DDEVTYPE type, HWND window,
                               uint32_t behaviorFlags, const D3DPRESENT_PARAMETERS& parameters,
                               const D3DCAPS9& caps) override;
  // Its surfaces are single-sampled.
  void narrowPresentTarget(PresentTarget& target) const override { target.multiSamples.clear(); }
  // Anisotropic filtering only as far as the driver offers it with its
  // work bounded (Context::anisotropyBounded): none at all on a driver
  // whose filter is not.
  void limitAnisotropy(D3DCAPS9* caps) const;

 private:
  ~Direct3D9() override = default;
  std::shared_ptr<Context> m_context;
  std::string m_why;
};

// Vertex shader input registers v0..v15, one attribute location each (the
// fixed-function attributes are the first of them).
constexpr uint32_t kShaderInputs = 16;

// The bound stream of a device.
struct Stream {
  VertexBuffer9* buffer = nullptr;
  uint32_t offset = 0;
  uint32_t stride = 0;
};

class Device9 : public IDirect3DDevice9 {
 public:
  Device9(std::shared_ptr<Context> context, IDirect3D9* owner,
          const D3DPRESENT_PARAMETERS& parameters, const D3DCAPS9& caps);
  bool drawsPixels() const override { return true; }

  uint32_t AddRef() override { return ++m_references; }
  uint32_t Release() override;
  HRESULT TestCooperativeLevel() override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT BeginScene() override;
  bool sceneOpen() const override { return m_inScene; }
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

  // What tests read: the front image as 0xAARRGGBB, rows from the top, the
  // frame last presented whatever was drawn since. Present leaves it on
  // the GPU; the first call after a Present reads it back, later ones
  // answer the same memory until the next Present.
  const std::vector<uint32_t>& frontImage() const;
  // How many times the front image was read back into memory.
  int frontReadBacks() const { return m_frontReadBacks; }
  uint32_t frontWidth() const { return m_frontWidth; }
  uint32_t frontHeight() const { return m_frontHeight; }
  int presentCount() const { return m_presents; }
  const D3DPRESENT_PARAMETERS& presentParameters() const { return m_parameters; }
  const DeviceState& state() const { return m_state; }
  ProgramCache& programs() { return m_programs; }
  // ProgramCache::setNonFiniteGuards, the next draw taking its program anew.
  void setNonFiniteGuards(bool on) {
    m_programs.setNonFiniteGuards(on);
    m_dirty |= kDirtyProgram;
  }
  // Whether the device runs shader programs (its caps report vs_2_0 and
  // ps_2_0), the bodies it translated and the constant uploads it made.
  bool runsShaders() const { return m_runsShaders; }
  uint32_t shaderTranslations() const;
  uint64_t constantUploads() const { return m_constants.uploads(); }
  void markLost() { m_lost = true; }
  // Lost by the program's or a test's doing, or because a wait gave up on
  // the GPU since the device was made or reset.
  bool isLost() const { return m_lost || gpuTimeline().stalls() != m_stallsSeen; }
  // The adapter and window the device was made for, which a reset checks
  // its present parameters against.
  void placeOn(uint32_t adapter, HWND window) {
    m_adapter = adapter;
    m_window = window;
  }

 private:
  ~Device9() override;
  // The context's shadow, with GL holding this device's state: when
  // another device set GL state since (or the shadow was forgotten), every
  // group is applied again at the next draw.
  StateShadow& claim();
  // Forgets what the device's own GL objects are known to hold.
  void forgetObjects();
  // Binds the draw framebuffer, with the render target and depth surface
  // attached.
  void bindTargets();
  // Sets the marked groups of GL's fixed state (depth, stencil, blend,
  // cull, masks, viewport, scissor, clip planes, samplers) from the render
  // and sampler states.
  void applyState(StateShadow& gl);
  void applySamplers(StateShadow& gl);
  // The declaration's elements as the vertex array's attributes, and the
  // layout they give the program; false when the draw cannot be honoured.
  bool applyVertices(StateShadow& gl);
  void applyTextures(StateShadow& gl);
  // Element `e` read as attribute `location`; false without its stream.
  bool bindAttribute(StateShadow& gl, uint32_t location, const D3DVERTEXELEMENT9& e,
                     const AttributeFormat& format);
  // With a vertex shader: its inputs fed from the declaration's elements of
  // their usages (marked in `used`); false when the draw cannot be honoured.
  bool applyShaderInputs(StateShadow& gl, const TranslatedShader& shader,
                         bool used[kShaderInputs]);
  // Whether the draw reads element `e` (so it must lie in its stream).
  bool readsElement(const D3DVERTEXELEMENT9& e) const;
  // With a pixel shader: each sampler its dcl types on its own unit, with
  // its states.
  void applyShaderTextures(StateShadow& gl, const TranslatedShader& shader);
  void applyShaderSamplers(StateShadow& gl, const TranslatedShader& shader);
  // The part of the fixed-function key `full` a program with a vertex
  // and/or pixel shader is made from: what the half without a shader needs,
  // and fog, the alpha test and flat shading for the halves with one.
  FfpKey shaderKey(FfpKey full, bool vertex, bool pixel) const;
  // The bound shaders when the device runs them, else null.
  const VertexShader9* runningVertexShader() const;
  const PixelShader9* runningPixelShader() const;
  // Applies the marked groups, finds the program and sets its uniforms;
  // false when the draw cannot be honoured (the groups stay marked).
  bool prepareDraw();
  // Sets the uniforms of the marked groups that differ from the program's.
  void setUniforms(Program& program, uint32_t groups);
  // With the test interface's check on: counts the prepared draw of
  // `count` vertices from `first` against what it hands the GPU
  // (gl_draw_inputs.cpp).
  void checkDrawInputs(int64_t first, uint32_t count) const;
  // After a draw's GL call: stamps what it reads and writes with the GPU's
  // current group and puts its record in the ring of the last draws
  // (gl_device_draw_note.cpp).
  void noteDraw(D3DPRIMITIVETYPE type, uint32_t primitives, int64_t first, uint32_t vertices,
                bool indexed);
  void stampDrawUses();
  // The screen-space bounds and depth range of the draw's vertices where
  // the CPU knows them (no vertex program), into `record`.
  void screenBounds(int64_t first, uint32_t count, DrawRecord* record) const;
  HRESULT checkDraw(D3DPRIMITIVETYPE type, uint32_t primitiveCount, uint32_t* vertices) const;
  HRESULT createShader(const uint32_t* function, bool pixel,
                       std::shared_ptr<const ShaderCode>* code);
  // The constant registers `registers` (of `limit` registers of `size`
  // bytes) of `array`.
  HRESULT setConstants(ConstantArray array, void* registers, uint32_t limit, size_t size,
                       uint32_t start, const void* data, uint32_t count);
  HRESULT getConstants(const void* registers, uint32_t limit, size_t size, uint32_t start,
                       void* data, uint32_t count) const;
  // D3D_OK when vertices `first` to `last` of every element lie in its
  // bound stream.
  HRESULT checkStreams(int64_t first, int64_t last) const;
  Surface9* ownSurface(IDirect3DSurface9* surface) const;
  // False, `into` as it was, when the GPU stalled before it was done with
  // the surface.
  bool readBack(Surface9* surface, TextureLevel* into);
  // Binds the read framebuffer with `surface` attached; the attachment is
  // kept until another surface is read, so reading one surface again costs
  // no framebuffer change.
  void bindRead(const Surface9* surface) const;
  // Before the back buffer is written: a front image that is still the back
  // buffer's own pixels (nothing written since Present) gets them into the
  // front buffer. A write that replaces every pixel of the back buffer
  // (`whole`) trades the two buffers' stores instead of copying, as what
  // the back buffer held goes anyway.
  void keepFront(bool whole);
  // The read-back of the front image into memory.
  void readFront() const;
  // Drops every binding; the render target and depth surface go back to
  // the device's own.
  void unbindAll();
  // Makes the back buffer, the automatic depth surface and the front image
  // for `parameters`.
  void makeSwapChain(const D3DPRESENT_PARAMETERS& parameters);

  std::shared_ptr<Context> m_context;
  IDirect3D9* m_owner;
  uint32_t m_references = 1;
  uint32_t m_adapter = 0;
  HWND m_window = nullptr;
  // Live default-pool resources of this device.
  std::shared_ptr<std::atomic<int>> m_defaultPool = std::make_shared<std::atomic<int>>(0);
  D3DPRESENT_PARAMETERS m_parameters;
  D3DCAPS9 m_caps;
  DeviceState m_state;
  D3DGAMMARAMP m_gamma;
  Surface9* m_backBuffer = nullptr;
  Surface9* m_autoDepth = nullptr;
  Surface9* m_renderTarget = nullptr;
  Surface9* m_depthSurface = nullptr;
  VertexDeclaration9* m_declaration = nullptr;
  Stream m_streams[16];
  IndexBuffer9* m_indices = nullptr;
  IDirect3DBaseTexture9* m_textures[16] = {};
  IDirect3DVertexShader9* m_vertexShader = nullptr;
  IDirect3DPixelShader9* m_pixelShader = nullptr;
  uint32_t m_drawFramebuffer = 0;
  uint32_t m_readFramebuffer = 0;
  // What the read framebuffer has attached: the store's serial, the
  // target and the level.
  mutable uint32_t m_readAttached[3] = {};
  uint32_t m_vertexArray = 0;
  uint32_t m_samplers[16] = {};
  bool m_targetsDirty = true;
  // What the draw framebuffer has attached: the colour store's serial, its
  // target and level, the depth surface's serial; unknown until attached.
  uint32_t m_drawAttached[4] = {};
  bool m_drawAttachedKnown = false;
  // The render target's format, width and height and the depth surface's
  // serial last found to make a complete framebuffer.
  uint32_t m_completeTargets[4] = {};
  ProgramCache m_programs;
  bool m_runsShaders = false;
  std::unique_ptr<ShaderLibrary> m_shaderLibrary;
  ConstantUploads m_constants;
  // Whether a vertex shader sets the point size (GL_PROGRAM_POINT_SIZE),
  // -1 before the first draw.
  int m_programPointSize = -1;
  // The groups of draw state to apply at the next draw, and the shadow's
  // generation they were last applied under.
  uint32_t m_dirty = kDirtyAll;
  uint32_t m_generation = ~0u;
  // What the vertex array and the sampler objects hold.
  AttributeShadow m_attributes[kShaderInputs];
  uint32_t m_elementSerial = 0;
  bool m_elementKnown = false;
  SamplerShadow m_samplerShadows[16];
  // What the last draw found: the declaration's layout, the kinds of the
  // bound textures, its program, and the program its uniforms went to.
  VertexLayout m_layout;
  uint8_t m_textureKinds[kFfpStages] = {};
  Program* m_program = nullptr;
  Program* m_uniformProgram = nullptr;
  // The front buffer: the frame presented, once the back buffer is written
  // after the Present (until then the back buffer holds it).
  Surface9* m_frontBuffer = nullptr;
  bool m_frontInBack = false;
  // The front image in memory, and whether it holds the frame presented.
  mutable std::vector<uint32_t> m_front;
  mutable bool m_frontRead = true;
  mutable int m_frontReadBacks = 0;
  uint32_t m_frontWidth = 0;
  uint32_t m_frontHeight = 0;
  bool m_inScene = false;
  bool m_lost = false;
  // The GPU's stalls when the device was made or last reset: one since
  // leaves it lost until a reset.
  int m_stallsSeen = gpuTimeline().stalls();
  int m_presents = 0;
  PresentPacer m_pacer;
};

// Makes the OpenGL Direct3D object: with a context when one can be made,
// without one (every device creation failing) otherwise, `why` then saying
// why.
IDirect3D9* createDirect3D9(std::string* why);

namespace test {
// The newest OpenGL device still alive, or null; every live one is lost.
Device9* currentDevice();
void loseDevices();
int liveResourceCount();
// For code that called GL itself (a test reading a window, a benchmark's
// replay): the devices set their whole state again at their next draw.
void forgetGlState();

// The check of what the draws of every OpenGL device hand the GPU, for
// tests of content: while on, each draw's float vertex inputs over the
// vertices it draws and, with shader programs, the float constants its
// programs hold are looked at; a value that is not finite or lies beyond
// kDrawInputBound makes the draw a bad one.
constexpr float kDrawInputBound = 1e9f;
struct DrawInputCheck {
  int draws = 0;
  int badDraws = 0;
  // What the first bad draw held, for a test's message.
  std::string first;
};
// Turning it on starts a fresh count.
void checkDrawInputs(bool on);
DrawInputCheck drawInputCheck();
// Whether the programs `device` makes guard what they hand the driver
// against non-finite values (ProgramCache::setNonFiniteGuards); off only to
// weigh the guards.
void setNonFiniteGuards(IDirect3DDevice9* device, bool on);
}  // namespace test

}  // namespace gl
}  // namespace platform
