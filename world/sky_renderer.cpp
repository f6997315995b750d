// The quad batcher's buffers, flags and flush: staged vertices go into one
// dynamic vertex buffer that is filled front to back and started again with
// a discarding lock when full, so vertices handed to the device are never
// overwritten.
#include "world/sky_renderer.h"

#include <cmath>
#include <cstring>

#include "core/log.h"
#include "render/dx_texture_handler.h"
#include "render/render_core.h"
#include "render/render_settings.h"
#include "render/render_state_cache.h"
#include "render/sky_data.h"
#include "render/still_frame_draw_record.h"
#include "render/texture_slot.h"
#include "render/video_system.h"

using namespace platform;

namespace {

// Collects vertices in one program-wide staging array and sends them to the device in batches that
// share a primitive kind and draw state. The first m_pendingCount staged vertices are the open
// batch; applySettings cuts them into parts that fit the dynamic buffer, sendPart copies each part
// to the write position, and drawRange draws what lies between the draw and write positions.
// restore must have made the buffers on a device before a flush can draw, and reset or release
// discards what is staged.
int32_t verticesPerPrimitive(int32_t kind) {
  switch (kind) {
    case SKY_PRIMITIVE_POINTS: return 1;
    case SKY_PRIMITIVE_LINES: return 2;
    case SKY_PRIMITIVE_TRIANGLES: return 3;
    case SKY_PRIMITIVE_QUADS: return 4;
    default: return 256;
  }
}

IDirect3DDevice9* batchDevice() { return g_video ? g_video->device.d3dDevice : nullptr; }

// The device texture a slot shows now, or null.
IDirect3DBaseTexture9* shownTexture(const TextureSlot* slot) {
  if (!slot) return nullptr;
  const DXTextureHandler* handler = slot->currentHandler();
  return handler ? handler->deviceTexture() : nullptr;
}

}  // namespace

void SkyStagingVertices::reserveMore(int32_t extra, int32_t firstCapacity) {
  const int64_t needed = int64_t(count) + extra;
  int64_t size = int64_t(storage.size());
  if (needed <= size) return;
  // Starts from at least 1, as doubling 0 would never reach the needed size. A first capacity of
  // 100 with 250 vertices needed grows 100, 200, 400.
  if (size == 0) size = firstCapacity > 0 ? firstCapacity : 1;
  while (size < needed) size *= 2;
  storage.resize(size_t(size));
}

SkyStagingVertices& skyStagingVertices() {
  static SkyStagingVertices staging;
  return staging;
}

std::vector<float>& skyFadeWeights() {
  static std::vector<float> weights;
  return weights;
}

int32_t clampSkyBatchCapacity(int32_t capacity) {
  // Twelve is the smallest multiple of four that lets applySettings split quads: less its 4 spare
  // vertices it leaves 8, and a split part has to be larger than one primitive.
  if (capacity < kSkyBatchMinCapacity) return kSkyBatchMinCapacity;
  if (capacity > kSkyBatchMaxCapacity) return kSkyBatchMaxCapacity;
  return capacity;
}

int32_t SkyRenderer::configuredCapacity() {
  return clampSkyBatchCapacity(skySettings().dynVertexBufferSize);
}

SkyRenderer::SkyRenderer() : m_projection(platform::identityMatrix()), m_view(platform::identityMatrix()) {
  m_vertices.usage = D3DUSAGE_DYNAMIC;
}

SkyRenderer::~SkyRenderer() {
  m_indices.release();
  m_vertices.release();
}

void SkyRenderer::rebuildScreenTransforms() {
  const RenderSettings& settings = renderSettings();
  const float w = settings.sfVirtualWidth > 0 ? float(settings.sfVirtualWidth) : 1.0f;
  const float h = settings.sfVirtualHeight > 0 ? float(settings.sfVirtualHeight) : 1.0f;
  m_projection = platform::identityMatrix();
  // Maps virtual pixels to clip space with y pointing down: at width 800, x = 0, 400 and 800
  // become -1, 0 and 1.
  m_projection.m[0][0] = 2.0f / w;
  m_projection.m[1][1] = -2.0f / h;
  m_projection.m[3][0] = -1.0f;
  m_projection.m[3][1] = 1.0f;
  m_view = platform::identityMatrix();
  m_view.m[3][0] = -0.5f / w;
  m_view.m[3][1] = 0.5f / h;
  const float full[4] = {0.0f, 0.0f, w, h};
  std::memcpy(m_viewport, full, sizeof full);
  std::memcpy(m_pendingViewport, full, sizeof full);
}

bool SkyRenderer::restore(int32_t capacity) {
  release();
  rebuildScreenTransforms();
  IDirect3DDevice9* device = batchDevice();
  if (!device) return false;
  capacity = clampSkyBatchCapacity(capacity);
  const int32_t quads = capacity / 4;
  // A failed index buffer shows at the first draw, not here.
  if (m_indices.allocateIndices(device, quads * 6)) {
    if (auto* data = static_cast<uint16_t*>(m_indices.lockWithFlags(0))) {
      for (int32_t q = 0; q < quads; ++q) {
        const uint16_t base = uint16_t(4 * q);
        uint16_t* at = data + 6 * q;
        // The quad's two triangles share the edge between corners 1 and 2, so corners are staged
        // in a zigzag, not around the outline. Both triangles run that edge from 2 to 1, so they
        // wind opposite ways and back-face culling would drop one of them.
        at[0] = base;
        at[1] = uint16_t(base + 2);
        at[2] = uint16_t(base + 1);
        at[3] = uint16_t(base + 2);
        at[4] = uint16_t(base + 1);
        at[5] = uint16_t(base + 3);
      }
      m_indices.unlock();
    }
  }
  return m_vertices.allocateVertices(device, capacity, int32_t(sizeof(SkyVertex)), kVertexLayout,
                                     kDynamicStream);
}

void SkyRenderer::reset() {
  m_writePosition = m_drawPosition = 0;
  // Closing the batch first keeps the setFlag call below from flushing it, since hasPendingBatch
  // is then false.
  m_kind = SKY_PRIMITIVE_NONE;
  m_material = nullptr;
  m_record = nullptr;
  // The closed batch's vertices go with it: left staged they would be drawn
  // with the next batch's state.
  m_pendingCount = 0;
  skyStagingVertices().count = 0;
  setFlag(kAllFlags, false);
}

void SkyRenderer::release() {
  reset();
  m_indices.release();
  m_vertices.release();
}

bool SkyRenderer::setFlag(uint32_t mask, bool on) {
  bool result = (m_flags & mask) != 0;
  // Flushes before m_flags changes, so the vertices already staged are drawn with the flags they
  // were staged under.
  if (result != on && hasPendingBatch()) result = applySettings();
  if (on) {
    m_flags |= mask;
  } else {
    m_flags &= ~mask;
  }
  return result;
}

void SkyRenderer::setPendingViewport(const float rect[4]) {
  bool moved = false;
  for (int i = 0; i < 4; ++i) {
    m_pendingViewport[i] = rect[i];
    // A viewport that is not a number counts as moved.
    if (!(std::fabs(rect[i] - m_viewport[i]) <= 1.0f)) moved = true;
  }
  // Moving an edge by 0.5 stores the new rectangle but leaves the flag alone, while 1.5 raises it.
  // The open batch is still drawn with m_viewport.
  if (moved) m_flags |= kFlagViewportMoved;
}

bool SkyRenderer::compareLayers(const StillFrameDrawRecord& a, const StillFrameDrawRecord& b) {
  const StillFrameDrawState& x = a.state;
  const StillFrameDrawState& y = b.state;
  if (x.shaderMode != y.shaderMode || x.shaderParameter != y.shaderParameter) return false;
  IDirect3DBaseTexture9* firstA = shownTexture(a.texture);
  IDirect3DBaseTexture9* firstB = shownTexture(b.texture);
  // A slot with no device texture at the moment matches any other; textures split two records just
  // when both are present and differ.
  if (firstA && firstB && firstA != firstB) return false;
  IDirect3DBaseTexture9* secondA = shownTexture(x.secondTexture);
  IDirect3DBaseTexture9* secondB = shownTexture(y.secondTexture);
  if (secondA && secondB && secondA != secondB) return false;
  return x.blendMode == y.blendMode && x.alphaTestMode == y.alphaTestMode;
}

bool SkyRenderer::applySettings() {
  bool ok = true;
  SkyStagingVertices& staging = skyStagingVertices();
  if (m_pendingCount > staging.count) m_pendingCount = staging.count;
  const int32_t perPrimitive = verticesPerPrimitive(m_kind);
  const int32_t capacity = m_vertices.allocated() ? m_vertices.vertexCount : 0;
  int32_t sent = 0;
  while (sent < m_pendingCount) {
    // Four vertices of the buffer are kept spare. With capacity 100 and quads, 40 vertices at
    // position 90 find 6 free, which is one quad, so the buffer restarts at 0 and takes all 40;
    // 100 vertices at position 40 go out as 56 and then 44.
    const int32_t free = capacity - m_writePosition - 4;
    int32_t n = m_pendingCount - sent;
    if (n > free) {
      n = free > 0 ? perPrimitive * (free / perPrimitive) : 0;
      if (n <= perPrimitive) {
        // Even an empty buffer holds no more: the rest cannot be drawn.
        if (m_writePosition == 0) {
          ok = false;
          break;
        }
        m_writePosition = m_drawPosition = 0;
        continue;
      }
      if (!sendPart(sent, n, perPrimitive)) ok = false;
      // Back to 0 once the part is drawn, so that the next one locks with discard.
      m_writePosition = m_drawPosition = 0;
    } else if (!sendPart(sent, n, perPrimitive)) {
      ok = false;
    }
    // Moves on after a failed part too: its vertices are dropped, and the loop still ends.
    sent += n;
  }
  // The vertices staged after the batch open the next one.
  const int32_t rest = staging.count - m_pendingCount;
  if (rest > 0 && m_pendingCount > 0) {
    std::memmove(staging.data(), staging.data() + m_pendingCount, size_t(rest) * sizeof(SkyVertex));
  }
  staging.count = rest;
  m_flags &= ~kFlagViewportMoved;
  // Taken over only now because drawRange needed the old rectangle for the vertices staged under
  // it.
  std::memcpy(m_viewport, m_pendingViewport, sizeof m_viewport);
  m_pendingCount = 0;
  m_kind = SKY_PRIMITIVE_NONE;
  // Records live only until their queue is flushed.
  m_record = nullptr;
  return ok;
}

bool SkyRenderer::sendPart(int32_t first, int32_t count, int32_t perPrimitive) {
  const uint32_t lockFlags = m_writePosition == 0 ? D3DLOCK_DISCARD : 0;
  auto* bytes = static_cast<uint8_t*>(m_vertices.lockWithFlags(lockFlags));
  if (!bytes) {
    m_writePosition = m_drawPosition = 0;
    return false;
  }
  std::memcpy(bytes + size_t(m_writePosition) * sizeof(SkyVertex),
              skyStagingVertices().data() + first, size_t(count) * sizeof(SkyVertex));
  m_vertices.unlock();
  m_writePosition += count;
  if (m_kind == SKY_PRIMITIVE_NONE || m_writePosition == m_drawPosition) return true;
  return drawRange(perPrimitive);
}

bool SkyRenderer::drawRange(int32_t perPrimitive) {
  bool ok = m_vertices.bindVertexStream();
  if (m_kind == SKY_PRIMITIVE_QUADS && !m_indices.bind()) ok = false;
  IDirect3DDevice9* device = batchDevice();
  if (ok && g_renderCore && device) {
    applyBatchState();
    const VirtualRect rect{m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]};
    g_renderCore->stateCache->setVirtualViewport(rect, true);
    g_renderCore->commitDrawState(m_record && m_record->state.shaderMode != 0);
    const int32_t count = m_writePosition - m_drawPosition;
    HRESULT result;
    if (m_kind == SKY_PRIMITIVE_QUADS) {
      // Four vertices have six indices, so draw position 8 starts at index 12, and 12 vertices
      // make 12 / 2 = 6 triangles. The start index is right only while quads begin at a multiple
      // of four.
      result = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, uint32_t(capacity()),
                                            uint32_t(m_drawPosition / 4 * 6), uint32_t(count / 2));
    } else {
      static const D3DPRIMITIVETYPE kTypes[3] = {D3DPT_POINTLIST, D3DPT_LINELIST,
                                                 D3DPT_TRIANGLELIST};
      result = device->DrawPrimitive(kTypes[m_kind], uint32_t(m_drawPosition),
                                     uint32_t(count / perPrimitive));
    }
    if (result != D3D_OK) ok = false;
  } else {
    ok = false;
  }
  // Advances after a failure as well, so the next part does not draw these vertices again.
  m_drawPosition = m_writePosition;
  return ok;
}
