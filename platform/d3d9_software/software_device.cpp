// The software device: its buffers, the scene brackets, Clear and Present on
// real pixels, viewports, gamma ramps, clip planes, loss and queries. The
// state setters are in software_device_states.cpp, resource creation in
// software_device_resources.cpp, the draws in software_draw.cpp.
#include "platform/d3d9_software/software_device.h"

#include <algorithm>
#include <cstring>

#include "platform/capture/capture.h"
#include "platform/clock.h"
#include "platform/d3d9/d3d9_clear.h"
#include "platform/d3d9/d3d9_query_rules.h"
#include "platform/d3d9/shared_state.h"

namespace platform {

// Old pixels are dropped, not carried over: the surface comes out as one plane of zeros in the new
// size.
void SoftwareSurface::resize(uint32_t w, uint32_t h, D3DFORMAT f) {
  width = w;
  height = h;
  format = f;
  pixels.assign(size_t(w) * h, 0u);
}

// Coordinates outside the surface read as 0. The row is widened to size_t before the
// multiplication, so the index can't wrap at 32 bits.
uint32_t SoftwareSurface::pixel(uint32_t x, uint32_t y) const {
  return x < width && y < height ? pixels[size_t(y) * width + x] : 0u;
}

// Clips first, then fills. On a 640x480 surface, fill(-10, 470, 20, 500) writes columns 0 to 19 of
// rows 470 to 479. An area that clips to nothing must return before the casts to size_t, which
// would turn a negative edge into a huge one.
void SoftwareSurface::fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t value) {
  const int32_t left = std::max(0, x1), top = std::max(0, y1);
  const int32_t right = std::min(int32_t(width), x2), bottom = std::min(int32_t(height), y2);
  if (left >= right || top >= bottom) return;
  pixels.fillRect(width, size_t(left), size_t(top), size_t(right), size_t(bottom), value);
}

// The order matters: buffers get their size first, then the serial is drawn, then the surfaces are
// made, since they carry the serial and point at the buffers. Back buffer and front image have the
// same size, which lets presentArea use one width for both.
SoftwareDevice9::SoftwareDevice9(IDirect3D9* owner, uint32_t adapter, D3DDEVTYPE type,
                                 HWND window, uint32_t behaviorFlags,
                                 const D3DPRESENT_PARAMETERS& parameters, const D3DCAPS9& caps)
    : m_owner(owner),
      m_serial(0),
      m_adapter(adapter),
      m_type(type),
      m_window(window),
      m_behaviorFlags(behaviorFlags),
      m_parameters(parameters),
      m_caps(caps),
      m_state(parameters, caps) {
  // Held for the device's whole life; the destructor gives it back as its last step.
  m_owner->AddRef();
  m_backBuffer.resize(parameters.BackBufferWidth, parameters.BackBufferHeight,
                      parameters.BackBufferFormat);
  m_front.resize(parameters.BackBufferWidth, parameters.BackBufferHeight,
                 parameters.BackBufferFormat);
  // The planes hold one value each: no memory is taken until a draw or a
  // clear writes a part of them.
  if (parameters.EnableAutoDepthStencil) {
    m_depth.reset(parameters.BackBufferWidth, parameters.BackBufferHeight,
                  parameters.AutoDepthStencilFormat);
  }
  // The identity ramp until the program sets its own.
  for (int i = 0; i < 256; ++i) {
    // Multiplying by 257 spreads 8 bits over the full 16-bit range: 0 stays 0, 128 becomes 32896
    // and 255 becomes 65535.
    const uint16_t v = uint16_t(i * 257);
    m_gamma.red[i] = m_gamma.green[i] = m_gamma.blue[i] = v;
  }
  {
    std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
    // Serial and list entry are taken under one lock, so the list of live devices stays in serial
    // order, oldest first.
    m_serial = d3d9::shared().nextDevice++;
    liveSoftwareDevices().push_back(this);
  }
  // The surface points into a member of this device, so the destructor has to cut it loose before
  // that memory goes. The resourceUncounted call is paired with resourceRecounted there.
  m_backBufferSurface = new SoftwareBackBufferSurface9(m_serial, &m_backBuffer);
  d3d9::resourceUncounted();
  m_renderTarget = m_backBufferSurface;
  // A second reference, for the binding. The device's own reference stays in m_backBufferSurface,
  // so binding another target can't destroy the surface.
  m_renderTarget->AddRef();
  if (parameters.EnableAutoDepthStencil) {
    m_autoDepthSurface = new SoftwareDepthSurface9(m_serial, &m_depth);
    d3d9::resourceUncounted();
    m_depthSurface = m_autoDepthSurface;
    m_depthSurface->AddRef();
  }
  noteTargets();
}

// Bindings are released first, then the device's own surfaces, then the entry in the live list,
// and the owner last. A bound back buffer has two references to drop, one as render target and one
// as the device's own.
SoftwareDevice9::~SoftwareDevice9() {
  // The references of the bindings go with the device.
  if (m_declaration) m_declaration->Release();
  for (SoftwareVertexBuffer9* stream : m_streams) {
    if (stream) stream->Release();
  }
  if (m_indices) m_indices->Release();
  for (SoftwareTexture9* texture : m_textures) {
    if (texture) texture->Release();
  }
  for (SoftwareCubeTexture9* texture : m_cubeTextures) {
    if (texture) texture->Release();
  }
  if (m_vertexShader) m_vertexShader->Release();
  if (m_pixelShader) m_pixelShader->Release();
  if (m_renderTarget) m_renderTarget->Release();
  if (m_depthSurface) m_depthSurface->Release();
  // Surfaces of the back buffer and the automatic depth buffer still held
  // elsewhere outlive the memory they stood for.
  m_backBufferSurface->cutLoose();
  d3d9::resourceRecounted();
  m_backBufferSurface->Release();
  if (m_autoDepthSurface) {
    m_autoDepthSurface->cutLoose();
    d3d9::resourceRecounted();
    m_autoDepthSurface->Release();
  }
  {
    // The block ends the lock before the owner is released.
    std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
    auto& live = liveSoftwareDevices();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
  }
  m_owner->Release();
}

// The 0 stands where the query calls pass their query's serial: these entries belong to the device
// itself. This overload takes arguments gathered in a vector; a braced list picks the one below.
void SoftwareDevice9::record(const char* method, HRESULT result, std::vector<double> args,
                             const RECT* rect) const {
  d3d9::record(m_serial, 0, method, result, std::move(args), rect);
}

void SoftwareDevice9::record(const char* method, HRESULT result,
                             std::initializer_list<double> args, const RECT* rect) const {
  d3d9::record(m_serial, 0, method, result, args, rect);
}

uint32_t SoftwareDevice9::AddRef() { return ++m_references; }

// The destructor is private, so the device ends here. The call is recorded while m_serial can
// still be read, and the count is returned from a local because the members are gone after the
// delete.
uint32_t SoftwareDevice9::Release() {
  const uint32_t left = --m_references;
  if (left == 0) {
    record("Release", D3D_OK, {});
    delete this;
  }
  return left;
}

// A scripted failure wins over the real state. A lost device answers D3DERR_DEVICELOST while
// displayHeld is not 0 and D3DERR_DEVICENOTRESET after that; m_lost is not changed by asking.
HRESULT SoftwareDevice9::TestCooperativeLevel() {
  HRESULT r = d3d9::scriptedFailure("TestCooperativeLevel");
  if (r == D3D_OK && m_lost) {
    std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
    r = d3d9::shared().displayHeld != 0 ? D3DERR_DEVICELOST : D3DERR_DEVICENOTRESET;
  }
  record("TestCooperativeLevel", r, {});
  return r;
}

HRESULT SoftwareDevice9::GetDeviceCaps(D3DCAPS9* caps) {
  HRESULT r = caps ? D3D_OK : D3DERR_INVALIDCALL;
  if (caps) *caps = m_caps;
  record("GetDeviceCaps", r, {});
  return r;
}

HRESULT SoftwareDevice9::BeginScene() {
  // A nested BeginScene is refused before the script is consulted. A scripted failure leaves the
  // scene closed, so a later EndScene is refused too.
  HRESULT r = m_inScene ? D3DERR_INVALIDCALL : d3d9::scriptedFailure("BeginScene");
  if (r == D3D_OK) m_inScene = true;
  record("BeginScene", r, {});
  return r;
}

HRESULT SoftwareDevice9::EndScene() {
  HRESULT r = !m_inScene ? D3DERR_INVALIDCALL : d3d9::scriptedFailure("EndScene");
  if (r == D3D_OK) m_inScene = false;
  record("EndScene", r, {});
  return r;
}

// Checks run from the arguments to the script to the lost state, and the first failure is the
// result. Only a present that passes them all changes the front image, the count, the capture and
// the pacing. The destination is recorded just as given or not given.
HRESULT SoftwareDevice9::Present(const RECT* source, const RECT* destination, HWND overrideWindow,
                                 const void* dirtyRegion) {
  HRESULT r = D3D_OK;
  // Only a copying swap chain presents a part of its buffer.
  if ((source || destination) && m_parameters.SwapEffect != D3DSWAPEFFECT_COPY) {
    r = D3DERR_INVALIDCALL;
  }
  if (overrideWindow || dirtyRegion) r = D3DERR_INVALIDCALL;
  RECT area{0, 0, int32_t(m_backBuffer.width), int32_t(m_backBuffer.height)};
  if (r == D3D_OK && source) {
    // The part must be non-empty and lie wholly inside the buffer; it is refused, not clipped.
    // With a 640 wide buffer a right edge of 640 passes and 641 fails.
    if (source->left < 0 || source->top < 0 || source->right > area.right ||
        source->bottom > area.bottom || source->left >= source->right ||
        source->top >= source->bottom) {
      r = D3DERR_INVALIDCALL;
    } else {
      area = *source;
    }
  }
  if (r == D3D_OK) r = d3d9::scriptedFailure("Present");
  if (r == D3D_OK && m_lost) r = D3DERR_DEVICELOST;
  if (r == D3D_OK) {
    presentArea(area);
    ++m_presents;
    // Taken after the copy, so the capture gets the new front image. Rows are packed without
    // padding: 640 pixels make a pitch of 2560 bytes.
    if (capture::enabled()) {
      capture::framePresented(reinterpret_cast<const uint8_t*>(m_front.pixels.data()),
                              m_backBuffer.width, m_backBuffer.height, m_backBuffer.width * 4);
    }
    m_pacer.presented(m_parameters);
  }
  record("Present", r, {destination ? 1.0 : 0.0}, source);
  return r;
}

// Expects an area that Present has checked: non-empty and inside the buffer. Rows outside it keep
// what an earlier present left there.
void SoftwareDevice9::presentArea(const RECT& area) {
  SoftwarePlane<uint32_t>& from = m_backBuffer.pixels;
  SoftwarePlane<uint32_t>& to = m_front.pixels;
  const size_t width = m_backBuffer.width;
  const size_t left = size_t(area.left), right = size_t(area.right);
  const size_t top = size_t(area.top), bottom = size_t(area.bottom);
  // A back buffer of one value is presented as a fill, without asking for its pixels.
  if (from.uniform()) {
    to.fillRect(width, left, top, right, bottom, from.uniformValue());
    return;
  }
  const bool whole = left == 0 && top == 0 && right == width && bottom == m_backBuffer.height;
  const uint32_t* source = from.data();
  // The old front pixels may be given up only when the copy replaces them all; a partial copy has
  // to keep the rest.
  uint32_t* target = whole ? to.dataToOverwrite() : to.data();
  // Full-width rows lie back to back, so one copy does. At width 640, rows 10 to 19 are 25600
  // bytes from pixel 6400 on.
  if (left == 0 && right == width) {
    std::memcpy(target + top * width, source + top * width, (bottom - top) * width * 4);
    return;
  }
  for (size_t y = top; y < bottom; ++y) {
    std::memcpy(target + y * width + left, source + y * width + left, (right - left) * 4);
  }
}

HRESULT SoftwareDevice9::Clear(uint32_t count, const D3DRECT* rects, uint32_t flags,
                               D3DCOLOR color, float z, uint32_t stencil) {
  SoftwareDepthBuffer* depth = m_depthSurface ? m_depthSurface->depthStore() : nullptr;
  // A bound depth surface without any pixels counts as no depth buffer, with 0 stencil bits.
  const bool hasDepth = depth && !depth->depth.empty();
  HRESULT r =
      d3d9::checkClear(flags, z, hasDepth, hasDepth ? d3d9::stencilBitsOf(depth->format) : 0);
  // The back buffer is cleared as a plane of its own (a whole clear takes
  // no memory); other targets through their colour plane.
  const bool toBackBuffer = m_renderTarget == m_backBufferSurface;
  SoftwareColourPlane plane;
  // A target that can't give its colour plane fails the whole call here, before depth or stencil
  // is touched.
  if (r == D3D_OK && (flags & D3DCLEAR_TARGET) && !toBackBuffer &&
      !m_renderTarget->colourPlane(&plane)) {
    r = D3DERR_INVALIDCALL;
  }
  if (r == D3D_OK) r = d3d9::scriptedFailure("Clear");
  if (r == D3D_OK) {
    d3d9::forEachClearArea(count, rects, m_state.viewport, m_state.renderStates,
                           m_state.scissorRect, [&](const D3DRECT& c) {
      if (flags & D3DCLEAR_TARGET) {
        if (toBackBuffer) {
          m_backBuffer.fill(c.x1, c.y1, c.x2, c.y2, color);
        } else {
          fillColourPlane(plane, c.x1, c.y1, c.x2, c.y2, color);
        }
      }
      // Past this point `depth` is dereferenced, which relies on checkClear refusing depth and
      // stencil flags when hasDepth is false.
      if (!(flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return;
      // The depth surface may be smaller than the target.
      const int32_t right = std::min(c.x2, int32_t(depth->width));
      const int32_t bottom = std::min(c.y2, int32_t(depth->height));
      if (c.x1 >= right || c.y1 >= bottom) return;
      if (flags & D3DCLEAR_ZBUFFER) {
        depth->depth.fillRect(depth->width, size_t(c.x1), size_t(c.y1), size_t(right),
                              size_t(bottom), z);
      }
      if (flags & D3DCLEAR_STENCIL) {
        // Only the low 8 bits of the stencil value are kept: 0x1FF clears to 0xFF.
        depth->stencil.fillRect(depth->width, size_t(c.x1), size_t(c.y1), size_t(right),
                                size_t(bottom), uint8_t(stencil));
      }
    });
  }
  record("Clear", r, {double(count), double(flags), double(color), double(z), double(stencil)});
  return r;
}

HRESULT SoftwareDevice9::SetViewport(const D3DVIEWPORT9* v) {
  HRESULT r = D3D_OK;
  // The sums are made in 64 bits: X 0xFFFFFFFF with Width 2 would wrap to 1 in 32 bits and pass.
  // The limit is the current render target, not the back buffer.
  if (!v || uint64_t(v->X) + v->Width > m_renderTarget->width() ||
      uint64_t(v->Y) + v->Height > m_renderTarget->height() || v->MinZ < 0.0f || v->MaxZ > 1.0f ||
      v->MinZ > v->MaxZ) {
    r = D3DERR_INVALIDCALL;
  }
  if (r == D3D_OK) r = d3d9::scriptedFailure("SetViewport");
  // changeState also drops the shared snapshot, so it is called only once the new value is
  // accepted.
  if (r == D3D_OK) changeState().viewport = *v;
  if (v) {
    record("SetViewport", r,
           {double(v->X), double(v->Y), double(v->Width), double(v->Height), double(v->MinZ),
            double(v->MaxZ)});
  } else {
    record("SetViewport", r, {});
  }
  return r;
}

HRESULT SoftwareDevice9::GetViewport(D3DVIEWPORT9* v) {
  if (!v) return D3DERR_INVALIDCALL;
  *v = m_state.viewport;
  return D3D_OK;
}

// There is no result to return, so the call is recorded as D3D_OK even when it has no effect.
// Entries 255 and 128 of red stand for the ramp in the record, -1 for a null ramp.
void SoftwareDevice9::SetGammaRamp(uint32_t swapChain, uint32_t flags, const D3DGAMMARAMP* ramp) {
  // A window has no ramp of its own: the call does nothing there.
  const bool applies = ramp && swapChain == 0 && !m_parameters.Windowed;
  if (applies) m_gamma = *ramp;
  record("SetGammaRamp", D3D_OK,
         {double(swapChain), double(flags), ramp ? double(ramp->red[255]) : -1.0,
          ramp ? double(ramp->red[128]) : -1.0});
}

void SoftwareDevice9::GetGammaRamp(uint32_t swapChain, D3DGAMMARAMP* ramp) {
  if (ramp && swapChain == 0) *ramp = m_gamma;
}

HRESULT SoftwareDevice9::SetClipPlane(uint32_t index, const float* plane) {
  HRESULT r = (!plane || index >= m_caps.MaxUserClipPlanes) ? D3DERR_INVALIDCALL
                                                            : d3d9::scriptedFailure("SetClipPlane");
  if (r == D3D_OK) {
    // Planes lie one after another, four floats each: plane 2 takes floats 8 to 11. The index
    // check above keeps this inside the array as long as MaxUserClipPlanes fits it.
    std::copy(plane, plane + 4, changeState().clipPlanes.begin() + size_t(index) * 4);
  }
  if (plane) {
    record("SetClipPlane", r,
           {double(index), double(plane[0]), double(plane[1]), double(plane[2]), double(plane[3])});
  } else {
    record("SetClipPlane", r, {double(index)});
  }
  return r;
}

HRESULT SoftwareDevice9::GetClipPlane(uint32_t index, float* plane) {
  if (!plane || index >= m_caps.MaxUserClipPlanes) return D3DERR_INVALIDCALL;
  const auto at = m_state.clipPlanes.begin() + size_t(index) * 4;
  std::copy(at, at + 4, plane);
  return D3D_OK;
}

// Event queries are offered on every adapter, timestamp queries only where the scripted adapter
// has them, and other types get D3DERR_NOTAVAILABLE. The out pointer is nulled on failure, and the
// record carries serial 0 when no query was made.
HRESULT SoftwareDevice9::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) {
  bool offered = type == D3DQUERYTYPE_EVENT;
  if (d3d9::isTimestampQuery(type)) {
    std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
    const std::vector<test::D3D9Adapter>& adapters = d3d9::shared().script.adapters;
    offered = m_adapter < adapters.size() && adapters[m_adapter].timestampQueries;
  }
  HRESULT r = offered ? d3d9::scriptedFailure("CreateQuery") : D3DERR_NOTAVAILABLE;
  int serial = 0;
  if (query) *query = nullptr;
  // Without an out pointer the call only asks whether the type is supported.
  if (r == D3D_OK && query) {
    // The new query starts with one reference, which passes to the caller.
    auto* made = new SoftwareQuery9(this, type);
    serial = made->serial();
    *query = made;
  }
  d3d9::record(m_serial, serial, "CreateQuery", r, {double(type)});
  return r;
}

// The query's reference keeps the device alive, so m_device stays valid even after the program has
// released the device.
SoftwareQuery9::SoftwareQuery9(SoftwareDevice9* device, D3DQUERYTYPE type)
    : m_device(device), m_type(type) {
  m_device->AddRef();
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  m_serial = d3d9::shared().nextQuery++;
}

uint32_t SoftwareQuery9::AddRef() { return ++m_references; }

uint32_t SoftwareQuery9::Release() {
  const uint32_t left = --m_references;
  if (left == 0) {
    d3d9::record(m_device->serial(), m_serial, "Query::Release", D3D_OK, {});
    // The pointer is copied out because the member dies with the query. The device is released
    // last, as this may be its final reference.
    SoftwareDevice9* device = m_device;
    delete this;
    device->Release();
  }
  return left;
}

uint32_t SoftwareQuery9::GetDataSize() { return d3d9::queryDataSize(m_type); }

HRESULT SoftwareQuery9::Issue(uint32_t flags) {
  HRESULT r = d3d9::queryIssueValid(m_type, flags) ? d3d9::scriptedFailure("Issue")
                                                   : D3DERR_INVALIDCALL;
  // A begin opens the bracket and an end closes it; a failed call leaves it as it was.
  if (r == D3D_OK) m_building = flags == D3DISSUE_BEGIN;
  if (r == D3D_OK && flags == D3DISSUE_END) {
    int64_t counter = 0;
    // The value is sampled at the issue, so later GetData calls return the same number however
    // long they wait. Other types store 0.
    if (m_type == D3DQUERYTYPE_TIMESTAMP) QueryPerformanceCounter(&counter);
    if (m_type == D3DQUERYTYPE_TIMESTAMPFREQ) QueryPerformanceFrequency(&counter);
    m_value = uint64_t(counter);
    std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
    // Each end restarts the countdown, and a negative script value counts as 0. With queryPolls 2,
    // GetData answers S_FALSE twice and D3D_OK the third time.
    m_pending = std::max(0, d3d9::shared().script.queryPolls);
  }
  d3d9::record(m_device->serial(), m_serial, "Issue", r, {double(flags)});
  return r;
}

HRESULT SoftwareQuery9::GetData(void* data, uint32_t size, uint32_t flags) {
  // A size of 0 only polls; a buffer must hold the whole answer, and a
  // bracket still open has none.
  HRESULT r = (size != 0 && (!data || size < GetDataSize())) || m_building
                  ? D3DERR_INVALIDCALL
                  : d3d9::scriptedFailure("GetData");
  if (r == D3D_OK && m_device->isLost()) r = D3DERR_DEVICELOST;
  // Only calls that passed the checks above use up a poll, and a poll of size 0 counts as well.
  if (r == D3D_OK && m_pending > 0) {
    --m_pending;
    r = S_FALSE;
  }
  if (r == D3D_OK && size != 0) {
    // The 8-byte answers are the counter values; the rest are 4-byte truth values. Only the
    // answer's own size is written, even into a larger buffer.
    if (GetDataSize() == 8) {
      std::memcpy(data, &m_value, sizeof m_value);
    } else {
      // An event is reached (TRUE); a bracket is never disjoint (FALSE).
      const uint32_t answer = m_type == D3DQUERYTYPE_EVENT ? 1u : 0u;
      std::memcpy(data, &answer, sizeof answer);
    }
  }
  d3d9::record(m_device->serial(), m_serial, "GetData", r, {double(size), double(flags)});
  return r;
}

}  // namespace platform
