// The render state cache: every Direct3D state the render code writes,
// kept twice - the value wanted by the render code and the value last sent
// to the device - so that a flush before each draw sends only what changed.
// It also carries the frame's colour-write mask, the 2D viewport of the sky
// and interface code, and a stack of transform blocks for the movie player.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "render/render_state_tables.h"

class RenderDevice;

// The device vertex declarations of the vertex layouts by layout id, and
// their names for messages. The geometry's declaration table answers;
// without one no layout has a declaration.
class VertexDeclarationSource {
 public:
  virtual ~VertexDeclarationSource() = default;
  // Null when the layout has none.
  virtual platform::IDirect3DVertexDeclaration9* declaration(int layout) = 0;
  virtual const char* layoutName(int layout) = 0;
};

// The declaration table as its owner, the render core, drives it: made on
// the device when the core loads its device objects, released with its
// device data (a lost device, shutdown).
class VertexDeclarationTableService : public VertexDeclarationSource {
 public:
  // False when there is no device or the device refuses a declaration.
  virtual bool create() = 0;
  virtual bool releaseAll() = 0;
};

// The layout id that means "no layout".
constexpr int kNoVertexLayout = 50;

// A rectangle in the interface's virtual screen units.
struct VirtualRect {
  float x;
  float y;
  float width;
  float height;
};

// The applied transforms in the cache's order: view, projection, texture 0
// to 7, world.
struct TransformBlock {
  platform::D3DMATRIX matrices[kCachedTransforms];
};

class RenderStateCache {
 public:
  RenderStateCache();

  // The render device whose Direct3D device the cache writes to; without
  // one, the video system's.
  void attach(RenderDevice* device) { m_renderDevice = device; }
  void setDeclarationSource(VertexDeclarationSource* source) { m_declarations = source; }

  // Direct3D's own defaults, nothing marked to send; true.
  bool initialize();
  // Puts the device into the engine's starting state: some states directly,
  // the rest through the cache; false without a device.
  bool reset();
  // Forgets what the device holds: every state is sent again when wanted.
  void invalidate();
  // Sends what differs from what the device holds, in a fixed order.
  void flush();
  // Forgets the buffers and declaration (they are being released) and the
  // wanted shaders.
  void forgetBuffers();
  // A viewport over a rectangle of the virtual screen, fitted into the back
  // buffer, and (unless `viewportOnly`) a view matrix that maps the
  // rectangle onto it.
  void setVirtualViewport(const VirtualRect& rect, bool viewportOnly);
  // Saves the applied transforms on the stack; the pop only drops the top
  // block again (the states set since stay in force), and does nothing on
  // an empty stack.
  void pushState();
  void popState();
  int stackDepth() const { return int(m_transformStack.size()); }

  // Writers of wanted values. A render, sampler or stage state the cache
  // does not track is refused (false). A state, or the stage of a sampler
  // or stage state, is marked when its new value differs from the one the
  // device holds, and the flush looks only at what is marked: whatever is
  // not marked holds the device's value. (The masks are 64-bit so that
  // the writes of the 32-bit values cannot alias them.)
  bool setRenderState(platform::D3DRENDERSTATETYPE state, uint32_t value) {
    const int slot = renderSlot(state);
    if (slot < 0) return false;
    m_renderWanted[slot] = value;
    const uint64_t bit = uint64_t(1) << slot;
    m_renderMarks = value != m_renderApplied[slot] ? m_renderMarks | bit : m_renderMarks & ~bit;
    return true;
  }
  bool setRenderStateFloat(platform::D3DRENDERSTATETYPE state, float value);
  bool setSamplerState(uint32_t stage, platform::D3DSAMPLERSTATETYPE type, uint32_t value) {
    const int slot = samplerSlot(type);
    if (stage >= uint32_t(kCachedSamplers) || slot < 0) return false;
    m_samplerWanted[stage][slot] = value;
    m_samplerStages |= uint64_t(value != m_samplerApplied[stage][slot]) << stage;
    return true;
  }
  // A write marks the whole stage as changed, even with the value it
  // already wanted: with shaders a changed stage also takes its own
  // coordinate set (see flush).
  bool setStageState(uint32_t stage, platform::D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    const int slot = stageSlot(type);
    if (stage >= uint32_t(kCachedStages) || slot < 0) return false;
    m_stageWanted[stage][slot] = value;
    m_stageChanged |= uint64_t(1) << stage;
    m_stageDiffers |= uint64_t(value != m_stageApplied[stage][slot]) << stage;
    return true;
  }
  // The stage's colour and alpha operations off, which ends the cascade.
  void disableStage(uint32_t stage) {
    setStageState(stage, platform::D3DTSS_COLOROP, platform::D3DTOP_DISABLE);
    setStageState(stage, platform::D3DTSS_ALPHAOP, platform::D3DTOP_DISABLE);
  }
  bool setTransform(platform::D3DTRANSFORMSTATETYPE state, const platform::D3DMATRIX& matrix) {
    const int slot = transformSlot(state);
    if (slot < 0) return false;
    m_transformWanted[slot] = matrix;
    m_transformMarks |= 1u << slot;
    return true;
  }
  // The vertex buffer of stream 0 with the layout that picks its declaration.
  void setVertexStream(platform::IDirect3DVertexBuffer9* buffer, int layout, uint32_t stride) {
    m_stream.wanted = buffer;
    m_declaration.wanted = layout;
    m_stride.wanted = stride;
  }
  void setIndices(platform::IDirect3DIndexBuffer9* buffer) { m_indices.wanted = buffer; }
  bool setLight(int index, const platform::D3DLIGHT9& light);
  bool enableLight(int index, bool enable);
  void setMaterial(const platform::D3DMATERIAL9& material) {
    m_material.wanted = material;
    m_materialMarked = true;
  }
  void setViewport(const platform::D3DVIEWPORT9& viewport) {
    m_viewport.wanted = viewport;
    m_viewportMarked = true;
  }
  void setVertexShader(platform::IDirect3DVertexShader9* shader) { m_vertexShader.wanted = shader; }
  void setPixelShader(platform::IDirect3DPixelShader9* shader) { m_pixelShader.wanted = shader; }
  void clearShaders();
  // Each texture stage 0 to 7 reads the coordinate set of its own number.
  void resetSamplerStages();

  // Wanted values; 0xFFFFFFFF for a state not tracked or not set.
  uint32_t renderState(platform::D3DRENDERSTATETYPE state) const;
  uint32_t samplerState(uint32_t stage, platform::D3DSAMPLERSTATETYPE type) const;
  uint32_t stageState(uint32_t stage, platform::D3DTEXTURESTAGESTATETYPE type) const;
  const platform::D3DMATRIX& transform(platform::D3DTRANSFORMSTATETYPE state) const;
  const platform::D3DVIEWPORT9& viewport() const { return m_viewport.wanted; }
  // The Direct3D device the cache writes to; null without one.
  platform::IDirect3DDevice9* targetDevice() const { return device(); }
  platform::IDirect3DVertexShader9* vertexShader() const { return m_vertexShader.wanted; }
  platform::IDirect3DPixelShader9* pixelShader() const { return m_pixelShader.wanted; }
  // The newest saved block; the stack must not be empty.
  const TransformBlock& stackTop() const { return m_transformStack.back(); }

  // The current profile's details is minimum.
  bool fixedFunctionStages = false;

 private:
  void clearBindings();
  // Every sampler, stage, render state and transform to be compared again.
  void markAll();
  template <typename T>
  struct Pair {
    T wanted;
    T applied;
  };

  platform::IDirect3DDevice9* device() const;
  RenderDevice* renderDevice() const;
  bool detailsMinimum() const;
  void flushSamplers(platform::IDirect3DDevice9* d);
  void flushStages(platform::IDirect3DDevice9* d);
  void flushRenderStates(platform::IDirect3DDevice9* d);
  void flushTransforms(platform::IDirect3DDevice9* d);
  void flushBuffers(platform::IDirect3DDevice9* d);
  void flushLights(platform::IDirect3DDevice9* d);
  // The reset's states for one texture stage, wanted and direct.
  void resetStage(platform::IDirect3DDevice9* d, uint32_t stage);

  RenderDevice* m_renderDevice = nullptr;
  VertexDeclarationSource* m_declarations = nullptr;

  // A bit for each stage whose states may differ from the device's.
  uint32_t m_samplerWanted[kCachedSamplers][kCachedSamplerStates];
  uint32_t m_samplerApplied[kCachedSamplers][kCachedSamplerStates];
  uint64_t m_samplerStages = 0;

  // The stage block: true when details is minimum.
  bool m_stageBlock = false;
  // The stages written since the flush (the changed stages), and those
  // whose states may differ from the device's.
  uint32_t m_stageWanted[kCachedStages][kCachedStageStates];
  uint32_t m_stageApplied[kCachedStages][kCachedStageStates];
  uint64_t m_stageChanged = 0;
  uint64_t m_stageDiffers = 0;

  uint32_t m_renderWanted[kCachedRenderStates];
  uint32_t m_renderApplied[kCachedRenderStates];
  uint64_t m_renderMarks = 0;

  // Marked: written since the flush.
  platform::D3DMATRIX m_transformWanted[kCachedTransforms];
  TransformBlock m_transformApplied;
  uint64_t m_transformMarks = 0;
  std::vector<TransformBlock> m_transformStack;

  Pair<int> m_declaration{kNoVertexLayout, kNoVertexLayout};
  Pair<platform::IDirect3DVertexBuffer9*> m_stream{nullptr, nullptr};
  Pair<uint32_t> m_stride{0, 0};
  Pair<platform::IDirect3DIndexBuffer9*> m_indices{nullptr, nullptr};
  platform::D3DLIGHT9 m_lightWanted[kCachedLights];
  platform::D3DLIGHT9 m_lightApplied[kCachedLights];
  bool m_lightEnableWanted[kCachedLights];
  bool m_lightEnableApplied[kCachedLights];
  // Lights, material and viewport written since the flush (the lights
  // also after a light the device refused, whose enable is still to go).
  bool m_lightsMarked = false;
  Pair<platform::D3DMATERIAL9> m_material;
  bool m_materialMarked = false;
  Pair<platform::D3DVIEWPORT9> m_viewport;
  bool m_viewportMarked = false;
  Pair<platform::IDirect3DVertexShader9*> m_vertexShader{nullptr, nullptr};
  Pair<platform::IDirect3DPixelShader9*> m_pixelShader{nullptr, nullptr};
};
