// The OpenGL device's life, scene brackets, clears, viewport and state
// setters.
#include "platform/d3d9_gl/gl_device.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/d3d9/d3d9_clear.h"
#include "platform/d3d9/d3d9_query_rules.h"
#include "platform/d3d9/shared_state.h"
#include "platform/d3d9_gl/gl_query.h"
#include "platform/d3d9_gl/gl_shaders.h"
#include "platform/shaders/gl_shader_source.h"

namespace platform {
namespace gl {

namespace {

// Implements the Direct3D 9 device's state half over one shared GL context. Setters check a value,
// store it in m_state or m_constants and set bits in m_dirty, without calling GL themselves; the
// work is left to the next draw. Clear does reach GL: it makes the context current, calls claim()
// to learn whether the context's state shadow still describes this device, then goes through that
// shadow. Several devices may share the context, so claim() comes before shadowed state is relied
// on. The list below tracks live devices for the test hooks, and this mutex guards it.
std::mutex g_devicesLock;
// Plain pointers in order of construction, holding no reference. The constructor appends and the
// destructor erases, so an entry stays valid while g_devicesLock is held.
std::vector<Device9*> g_devices;

}  // namespace

namespace test {

// Returns the newest live device without adding a reference. The lock is released on return, so
// the caller must itself know that the device stays alive.
Device9* currentDevice() {
  std::lock_guard<std::mutex> g(g_devicesLock);
  return g_devices.empty() ? nullptr : g_devices.back();
}

// The lock is held for the whole walk: a device being destroyed on another thread must take it to
// leave the list, so it cannot go away before its markLost() returns.
void loseDevices() {
  std::lock_guard<std::mutex> g(g_devicesLock);
  for (Device9* d : g_devices) d->markLost();
}

int liveResourceCount() { return liveResources().load(); }

void forgetGlState() {
  std::string why;
  if (std::shared_ptr<Context> context = Context::acquire(&why)) context->state().forget();
}

// The downcast requires a device made by this backend; a null device is ignored.
void setNonFiniteGuards(IDirect3DDevice9* device, bool on) {
  if (device) static_cast<Device9*>(device)->setNonFiniteGuards(on);
}

}  // namespace test

Device9::Device9(std::shared_ptr<Context> context, IDirect3D9* owner,
                 const D3DPRESENT_PARAMETERS& parameters, const D3DCAPS9& caps)
    : m_context(std::move(context)),
      m_owner(owner),
      m_parameters(parameters),
      m_caps(caps),
      m_state(parameters, caps),
      m_programs(m_context->state()),
      m_runsShaders(caps.VertexShaderVersion != 0),
      m_shaderLibrary(new ShaderLibrary()) {
  // Paired with the Release that ends the destructor, so the owner outlives the device.
  m_owner->AddRef();
  // A program with shaders is made from the bodies bound when it is first
  // drawn: the key names them.
  m_programs.setShaderSource([this](const ProgramKey& key) {
    // The key's shader fields only tell whether a stage has a shader; the body comes from the
    // shader bound now. A program must therefore be asked for while the shaders its key names are
    // still bound. A null body stands for a stage without a shader.
    const ShaderCode* vertex =
        key.vertexShader ? &static_cast<VertexShader9*>(m_vertexShader)->code() : nullptr;
    const ShaderCode* pixel =
        key.pixelShader ? &static_cast<PixelShader9*>(m_pixelShader)->code() : nullptr;
    return shaderProgramSource(key.ffp, vertex, pixel, m_programs.nonFiniteGuards());
  });
  for (int i = 0; i < 256; ++i) {
    // Spreads 8 bits over 16 so that both ends are exact: 0 gives 0, 128 gives 32896 and 255 gives
    // 65535. The three channels together form the identity ramp.
    const uint16_t v = uint16_t(i * 257);
    m_gamma.red[i] = m_gamma.green[i] = m_gamma.blue[i] = v;
  }
  makeSwapChain(parameters);
  glGenFramebuffers(1, &m_drawFramebuffer);
  glGenFramebuffers(1, &m_readFramebuffer);
  glGenVertexArrays(1, &m_vertexArray);
  glGenSamplers(16, m_samplers);
  StateShadow& gl = m_context->state();
  // GL keeps the draw and read buffer choice in the framebuffer object, so each object has to be
  // bound before its choice is made.
  gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFramebuffer);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  gl.bindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  gl.bindVertexArray(m_vertexArray);
  // Flat shading takes the first vertex's colours, as Direct3D does.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  checkError("Device9");
  // Joining the list comes last, so that currentDevice() and loseDevices() cannot meet a device
  // whose swap chain or GL objects are not made yet.
  std::lock_guard<std::mutex> g(g_devicesLock);
  g_devices.push_back(this);
}

// Leaves the list first, so the test hooks cannot reach a device being taken apart. The context is
// made current next, because the GL deletions below act on the calling thread's context. The
// references held by the bindings go before the device's own GL objects.
Device9::~Device9() {
  {
    std::lock_guard<std::mutex> g(g_devicesLock);
    g_devices.erase(std::remove(g_devices.begin(), g_devices.end(), this), g_devices.end());
  }
  m_context->makeCurrent();
  if (m_declaration) m_declaration->Release();
  for (Stream& s : m_streams) {
    if (s.buffer) s.buffer->Release();
  }
  if (m_indices) m_indices->Release();
  for (IDirect3DBaseTexture9*& t : m_textures) {
    if (t) t->Release();
  }
  if (m_vertexShader) m_vertexShader->Release();
  if (m_pixelShader) m_pixelShader->Release();
  if (m_renderTarget) m_renderTarget->Release();
  if (m_depthSurface) m_depthSurface->Release();
  if (m_autoDepth) m_autoDepth->Release();
  m_backBuffer->Release();
  if (m_frontBuffer) m_frontBuffer->Release();
  m_programs.clear();
  glDeleteSamplers(16, m_samplers);
  glDeleteVertexArrays(1, &m_vertexArray);
  glDeleteFramebuffers(1, &m_drawFramebuffer);
  glDeleteFramebuffers(1, &m_readFramebuffer);
  // Their names come back for the objects of other devices.
  m_context->state().forget();
  m_owner->Release();
}

// Returns the shadow once the device knows how far to trust it. If another device used the context
// in between, the owner differs and every state group is marked to be set again, while knowledge
// of this device's own objects stays. If the generation moved on, say from 3 to 4, that knowledge
// is dropped as well. It does not make the context current; callers such as Clear do that first.
StateShadow& Device9::claim() {
  StateShadow& gl = m_context->state();
  if (gl.owner == this && gl.generation() == m_generation) return gl;
  if (gl.generation() != m_generation) forgetObjects();
  m_dirty = kDirtyAll;
  m_programPointSize = -1;
  gl.owner = this;
  m_generation = gl.generation();
  return gl;
}

// Drops what the device believes its vertex array, samplers, programs and framebuffers hold, not
// the objects themselves. Keeping a stale belief would let a later draw skip a GL call it needs.
void Device9::forgetObjects() {
  for (AttributeShadow& a : m_attributes) a = AttributeShadow();
  m_elementKnown = false;
  for (SamplerShadow& s : m_samplerShadows) s = SamplerShadow();
  m_programs.forgetValues();
  m_uniformProgram = nullptr;
  m_drawAttachedKnown = false;
  m_targetsDirty = true;
  std::fill(m_readAttached, m_readAttached + 3, 0u);
}

// The count is copied to a local because the member no longer exists once the device has deleted
// itself.
uint32_t Device9::Release() {
  const uint32_t left = --m_references;
  if (left == 0) delete this;
  return left;
}

// Answers in order: D3D_OK while not lost, DEVICELOST while the GPU has not come back or the
// display is held, and DEVICENOTRESET once a Reset may be tried. The shared lock covers the read
// of displayHeld.
HRESULT Device9::TestCooperativeLevel() {
  if (!isLost()) return D3D_OK;
  // A GPU still at the work it stalled on cannot take a reset yet.
  if (!gpuTimeline().cameBack()) return D3DERR_DEVICELOST;
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  return d3d9::shared().displayHeld != 0 ? D3DERR_DEVICELOST : D3DERR_DEVICENOTRESET;
}

HRESULT Device9::GetDeviceCaps(D3DCAPS9* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  *caps = m_caps;
  return D3D_OK;
}

// Scenes do not nest: a second BeginScene before EndScene is refused, as is an EndScene without a
// BeginScene, and the flag stays as it was.
HRESULT Device9::BeginScene() {
  if (m_inScene) return D3DERR_INVALIDCALL;
  m_inScene = true;
  return D3D_OK;
}

HRESULT Device9::EndScene() {
  if (!m_inScene) return D3DERR_INVALIDCALL;
  m_inScene = false;
  return D3D_OK;
}

HRESULT Device9::Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color,
                       float z, uint32_t stencil) {
  // Checked before any GL call, so a refused clear changes nothing. Without a depth surface the
  // stencil depth is passed as 0 bits.
  const HRESULT r = d3d9::checkClear(
      flags, z, m_depthSurface != nullptr,
      m_depthSurface ? d3d9::stencilBitsOf(m_depthSurface->format()) : 0);
  if (r != D3D_OK) return r;
  const D3DVIEWPORT9& vp = m_state.viewport;
  // Walks the areas that result from the rectangles, viewport and scissor state. Both the
  // whole-buffer test and the clear use it, so they see the same areas.
  auto forEachArea = [&](auto&& write) {
    d3d9::forEachClearArea(count, rects, vp, m_state.renderStates, m_state.scissorRect, write);
  };
  m_context->makeCurrent();
  StateShadow& gl = claim();
  // The back buffer also holds the front image here, so keepFront() has to run before the clear
  // overwrites its pixels.
  if ((flags & D3DCLEAR_TARGET) && m_renderTarget == m_backBuffer && m_frontInBack) {
    bool whole = false;
    // One area must span the buffer by itself: in a 640x480 buffer (0, 0, 640, 480) counts as
    // whole, while two halves that cover it together do not.
    forEachArea([&](const D3DRECT& c) {
      whole = whole || (c.x1 == 0 && c.y1 == 0 && c.x2 == int32_t(m_backBuffer->width()) &&
                        c.y2 == int32_t(m_backBuffer->height()));
    });
    keepFront(whole);
  }
  bindTargets();
  // The masks and the scissor test are the draws' again at the next draw.
  m_dirty |= kDirtyRaster | kDirtyDepthStencil | kDirtyScissor;
  // glClear obeys the write masks, so a mask left by an earlier draw would keep part of the target
  // from being cleared.
  gl.colorMask(0xF);
  gl.depthMask(true);
  // For example 0x80FFFFFF becomes 0x00800000, which puts the alpha 0x80 where red is read.
  gl.stencilMask(0xFF);
  // An alpha-only target keeps its alpha in its one (red) channel.
  if (m_renderTarget->format() == D3DFMT_A8) color = (color >> 24) << 16;
  gl.clearColor(color);
  gl.clearDepth(z);
  gl.clearStencil(GLint(stencil & 0xFF));
  GLbitfield mask = 0;
  if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
  if (flags & D3DCLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
  if (flags & D3DCLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
  // glClear ignores the GL viewport, so the scissor box is what confines it to each area.
  gl.enable(StateShadow::kScissorTest, true);
  forEachArea([&](const D3DRECT& c) {
    // x2 and y2 are exclusive: (10, 20, 110, 70) clears 100 by 50 pixels. The rows are not
    // flipped, because targets are stored top row first.
    gl.scissor(c.x1, c.y1, c.x2 - c.x1, c.y2 - c.y1);
    glClear(mask);
  });
  // Stamps the target as used by the GPU, since the clear just issued may still be pending when
  // the call returns.
  m_renderTarget->store()->use.used();
  checkError("Clear");
  return D3D_OK;
}

HRESULT Device9::SetViewport(const D3DVIEWPORT9* viewport) {
  if (!viewport || !m_renderTarget) return D3DERR_INVALIDCALL;
  // The sums are made in 64 bits: in 32 bits an X of 0xFFFFFFFF with a Width of 2 would wrap to 1
  // and pass.
  if (uint64_t(viewport->X) + viewport->Width > m_renderTarget->width() ||
      uint64_t(viewport->Y) + viewport->Height > m_renderTarget->height() ||
      viewport->Width == 0 || viewport->Height == 0) {
    reportOnce("viewport", "OpenGL device: a viewport that leaves its render target is refused");
    return D3DERR_INVALIDCALL;
  }
  m_state.viewport = *viewport;
  m_dirty |= kDirtyViewport | kDirtyViewportValues;
  return D3D_OK;
}

HRESULT Device9::GetViewport(D3DVIEWPORT9* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = m_state.viewport;
  return D3D_OK;
}

// Replaces the whole ramp; a null ramp leaves the old one. The swap chain index and the flags are
// ignored.
void Device9::SetGammaRamp(uint32_t, uint32_t, const D3DGAMMARAMP* ramp) {
  if (ramp) m_gamma = *ramp;
}

void Device9::GetGammaRamp(uint32_t, D3DGAMMARAMP* ramp) {
  if (ramp) *ramp = m_gamma;
}

// The planes lie in one flat array, four floats each, so plane 1 fills floats 4 to 7.
HRESULT Device9::SetClipPlane(uint32_t index, const float* plane) {
  if (!plane || index * 4 + 4 > m_state.clipPlanes.size()) return D3DERR_INVALIDCALL;
  std::copy(plane, plane + 4, m_state.clipPlanes.begin() + index * 4);
  m_dirty |= kDirtyClipPlanes;
  return D3D_OK;
}

HRESULT Device9::GetClipPlane(uint32_t index, float* plane) {
  if (!plane || index * 4 + 4 > m_state.clipPlanes.size()) return D3DERR_INVALIDCALL;
  std::copy(m_state.clipPlanes.begin() + index * 4, m_state.clipPlanes.begin() + index * 4 + 4,
            plane);
  return D3D_OK;
}

// The type is tested before the pointer, so a null query with an unsupported type still answers
// D3DERR_NOTAVAILABLE.
HRESULT Device9::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) {
  if (type != D3DQUERYTYPE_EVENT && !d3d9::isTimestampQuery(type)) return D3DERR_NOTAVAILABLE;
  // A null out-pointer asks whether the type is supported.
  if (!query) return D3D_OK;
  m_context->makeCurrent();
  *query = new Query9(m_context, type);
  return D3D_OK;
}

namespace {

// D3DTEXF_GAUSSIANQUAD, the last filter Direct3D names.
constexpr uint32_t kLastFilter = 7;

// The texture-stage operations the generated programs carry out.
bool stageOperationDrawn(uint32_t op) {
  // The five named operations lie inside the range the default accepts, so they need cases of
  // their own. Values outside it, such as 0, give false.
  switch (op) {
    case D3DTOP_PREMODULATE:
    case D3DTOP_BUMPENVMAP:
    case D3DTOP_BUMPENVMAPLUMINANCE:
    case D3DTOP_MULTIPLYADD:
    case D3DTOP_LERP: return false;
    default: return op >= D3DTOP_DISABLE && op <= D3DTOP_LERP;
  }
}

}  // namespace

// The state is checked before it is used as an index. Setting the value already held returns early
// and marks nothing, so repeated calls cause no state work at the next draw.
HRESULT Device9::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
  if (!DeviceState::isRenderState(state)) {
    reportOnce("render state " + std::to_string(state),
               "OpenGL device: render state " + std::to_string(state) + " is not known");
    return D3DERR_INVALIDCALL;
  }
  if (m_state.renderStates[state] == value) return D3D_OK;
  m_state.renderStates[state] = value;
  m_dirty |= renderStateGroups(state);
  return D3D_OK;
}

HRESULT Device9::SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) {
  // Sampler numbers are mapped to slots of the state array; a negative slot means that the device
  // has no such sampler.
  const int slot = DeviceState::samplerSlot(sampler);
  if (slot < 0 || type == 0 || type >= kD3DSamplerStateLimit) return D3DERR_INVALIDCALL;
  const bool address = type == D3DSAMP_ADDRESSU || type == D3DSAMP_ADDRESSV ||
                       type == D3DSAMP_ADDRESSW;
  const bool filter = type == D3DSAMP_MAGFILTER || type == D3DSAMP_MINFILTER ||
                      type == D3DSAMP_MIPFILTER;
  // Only addressing modes and filters have their values checked here; other sampler states are
  // stored as given.
  if ((address && (value < D3DTADDRESS_WRAP || value > D3DTADDRESS_MIRRORONCE)) ||
      (filter && value > kLastFilter)) {
    reportOnce("sampler value " + std::to_string(type),
               "OpenGL device: sampler state " + std::to_string(type) + " refuses value " +
                   std::to_string(value));
    return D3DERR_INVALIDCALL;
  }
  if (m_state.samplerStates[slot][type] == value) return D3D_OK;
  m_state.samplerStates[slot][type] = value;
  m_dirty |= kDirtySamplers;
  return D3D_OK;
}

HRESULT Device9::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                                      uint32_t value) {
  if (stage >= kDeviceStages || !DeviceState::isStageState(type)) {
    return D3DERR_INVALIDCALL;
  }
  // A refused operation leaves the stage's previous one in force. COLOROP and ALPHAOP are the two
  // states tested, as they are the ones that hold operations.
  if ((type == D3DTSS_COLOROP || type == D3DTSS_ALPHAOP) && !stageOperationDrawn(value)) {
    reportOnce("stage operation " + std::to_string(value),
               "OpenGL device: texture-stage operation " + std::to_string(value) +
                   " is not available");
    return D3DERR_NOTAVAILABLE;
  }
  if (m_state.stageStates[stage][type] == value) return D3D_OK;
  m_state.stageStates[stage][type] = value;
  m_dirty |= kDirtyProgram;
  return D3D_OK;
}

HRESULT Device9::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  const int slot = DeviceState::transformSlot(state);
  if (slot < 0 && matrix) {
    reportOnce("transform " + std::to_string(state),
               "OpenGL device: transform " + std::to_string(state) + " is not kept");
  }
  if (slot < 0 || !matrix) return D3DERR_INVALIDCALL;
  // Compares bits rather than numbers: 0.0 against -0.0 counts as a change and costs only a
  // repeated update, while a NaN with the same bits counts as equal.
  if (std::memcmp(&m_state.transforms[slot], matrix, sizeof *matrix) == 0) return D3D_OK;
  m_state.transforms[slot] = *matrix;
  m_dirty |= transformGroups(state);
  return D3D_OK;
}

HRESULT Device9::SetLight(uint32_t index, const D3DLIGHT9* light) {
  if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) {
    return D3DERR_INVALIDCALL;
  }
  // Makes the entry if the index is new. Only the light's description is replaced, so a light that
  // was enabled stays enabled.
  m_state.lights[index].light = *light;
  m_dirty |= kDirtyLights | kDirtyProgram;
  return D3D_OK;
}

HRESULT Device9::LightEnable(uint32_t index, int32_t enable) {
  auto it = m_state.lights.find(index);
  if (it == m_state.lights.end()) {
    // A light enabled before it is set is Direct3D's default light: white,
    // directional, along +z.
    DeviceLight light;
    light.light.Type = D3DLIGHT_DIRECTIONAL;
    light.light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.light.Direction = {0.0f, 0.0f, 1.0f};
    it = m_state.lights.emplace(index, light).first;
  }
  // Any nonzero value enables. Lights affect the choice of program as well as its values, so both
  // groups are marked.
  it->second.enabled = enable != 0;
  m_dirty |= kDirtyLights | kDirtyProgram;
  return D3D_OK;
}

HRESULT Device9::SetMaterial(const D3DMATERIAL9* material) {
  if (!material) return D3DERR_INVALIDCALL;
  m_state.material = *material;
  m_dirty |= kDirtyMaterial;
  return D3D_OK;
}

namespace {

// Subtracts instead of adding, so a huge count cannot wrap. With 256 registers, start 250 and
// count 10 fail because 10 exceeds 6; start 256 with count 0 passes.
bool inRange(uint32_t start, uint32_t count, uint32_t registers) {
  return start <= registers && count <= registers - start;
}

}  // namespace

uint32_t Device9::shaderTranslations() const { return m_shaderLibrary->translations(); }

// Shared by the typed setters below. `limit`, `start` and `count` are in registers and `size` is
// the bytes of one: with size 16, start 10 and count 2 touch 32 bytes from byte 160. A range that
// does not fit is refused whole, with no part written.
HRESULT Device9::setConstants(ConstantArray array, void* registers, uint32_t limit, size_t size,
                              uint32_t start, const void* data, uint32_t count) {
  if (!data || !inRange(start, count, limit)) return D3DERR_INVALIDCALL;
  uint8_t* at = static_cast<uint8_t*>(registers) + size_t(start) * size;
  // A value set again as it was costs no upload.
  if (count == 0 || std::memcmp(at, data, size_t(count) * size) == 0) return D3D_OK;
  std::memcpy(at, data, size_t(count) * size);
  // Records which registers of which array changed; the dirty bit alone says only that some
  // constant did.
  m_constants.changed(array, start, count);
  m_dirty |= kDirtyConstants;
  return D3D_OK;
}

// Reads the copy in memory, not GL, so it needs no current context and sees values that have not
// been uploaded yet.
HRESULT Device9::getConstants(const void* registers, uint32_t limit, size_t size, uint32_t start,
                              void* data, uint32_t count) const {
  if (!data || !inRange(start, count, limit)) return D3DERR_INVALIDCALL;
  std::memcpy(data, static_cast<const uint8_t*>(registers) + size_t(start) * size,
              size_t(count) * size);
  return D3D_OK;
}

HRESULT Device9::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
  return setConstants(kVertexFloats, m_state.constants->vertex, kDeviceVertexConstants, 16,
                      start, data, count);
}

HRESULT Device9::GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) {
  return getConstants(m_state.constants->vertex, kDeviceVertexConstants, 16, start, data,
                      count);
}

HRESULT Device9::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
  return setConstants(kPixelFloats, m_state.constants->pixel, kDevicePixelConstants, 16, start,
                      data, count);
}

HRESULT Device9::GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count) {
  return getConstants(m_state.constants->pixel, kDevicePixelConstants, 16, start, data, count);
}

// An integer register is four 32-bit values, hence 16 bytes, and `count` counts registers rather
// than integers.
HRESULT Device9::SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) {
  return setConstants(kVertexInts, m_state.constants->vertexInt, kDeviceIntConstants, 16,
                      start, data, count);
}

HRESULT Device9::GetVertexShaderConstantI(uint32_t start, int32_t* data, uint32_t count) {
  return getConstants(m_state.constants->vertexInt, kDeviceIntConstants, 16, start, data,
                      count);
}

// A boolean register is one 32-bit value, hence 4 bytes. It is stored as given, so changing 1 to 2
// counts as a change although both are true.
HRESULT Device9::SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) {
  return setConstants(kVertexBools, m_state.constants->vertexBool, kDeviceBoolConstants, 4,
                      start, data, count);
}

HRESULT Device9::GetVertexShaderConstantB(uint32_t start, int32_t* data, uint32_t count) {
  return getConstants(m_state.constants->vertexBool, kDeviceBoolConstants, 4, start, data,
                      count);
}

HRESULT Device9::SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) {
  return setConstants(kPixelInts, m_state.constants->pixelInt, kDeviceIntConstants, 16, start,
                      data, count);
}

HRESULT Device9::GetPixelShaderConstantI(uint32_t start, int32_t* data, uint32_t count) {
  return getConstants(m_state.constants->pixelInt, kDeviceIntConstants, 16, start, data,
                      count);
}

HRESULT Device9::SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) {
  return setConstants(kPixelBools, m_state.constants->pixelBool, kDeviceBoolConstants, 4, start,
                      data, count);
}

// Gives back the 32-bit values as they were set, not reduced to 0 or 1.
HRESULT Device9::GetPixelShaderConstantB(uint32_t start, int32_t* data, uint32_t count) {
  return getConstants(m_state.constants->pixelBool, kDeviceBoolConstants, 4, start, data,
                      count);
}

}  // namespace gl
}  // namespace platform
