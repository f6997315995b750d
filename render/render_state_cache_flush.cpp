// The render state cache's flush: shaders, samplers, texture stages, render
// states, transforms, the declaration with stream 0 and the indices,
// lights, material and viewport, each sent only when its wanted value
// differs from the one the device holds. Only what was written since the
// last flush is looked at, so a draw that wrote little costs little.
#include <cstring>

#include "core/log.h"
#include "render/render_state_cache.h"
#include "render/render_state_tables.h"

using namespace platform;

namespace {

// The lowest set bit's number; the mask is not 0.
int lowestBit(uint64_t mask) { return __builtin_ctzll(mask); }

// Byte for byte, a word at a time.
bool sameMatrix(const D3DMATRIX& a, const D3DMATRIX& b) {
  static_assert(sizeof(D3DMATRIX) == 64, "a matrix is eight words");
  const auto* x = reinterpret_cast<const unsigned char*>(&a);
  const auto* y = reinterpret_cast<const unsigned char*>(&b);
  uint64_t differ = 0;
  for (int i = 0; i < 64; i += 8) {
    uint64_t p, q;
    std::memcpy(&p, x + i, sizeof p);
    std::memcpy(&q, y + i, sizeof q);
    differ |= p ^ q;
  }
  return differ == 0;
}

}  // namespace

void RenderStateCache::flush() {
  IDirect3DDevice9* d = device();
  if (!d) return;
  if (m_vertexShader.wanted != m_vertexShader.applied) {
    m_vertexShader.applied = m_vertexShader.wanted;
    d->SetVertexShader(m_vertexShader.applied);
  }
  if (m_pixelShader.wanted != m_pixelShader.applied) {
    m_pixelShader.applied = m_pixelShader.wanted;
    d->SetPixelShader(m_pixelShader.applied);
  }
  // Each step only when something of it is marked.
  if (m_samplerStages != 0) flushSamplers(d);
  if (m_stageChanged != 0 || m_stageDiffers != 0) flushStages(d);
  if (m_renderMarks != 0) flushRenderStates(d);
  if (m_transformMarks != 0) flushTransforms(d);
  if (m_declaration.wanted != m_declaration.applied || m_stream.wanted != m_stream.applied ||
      m_stride.wanted != m_stride.applied ||
      (m_indices.wanted && m_indices.wanted != m_indices.applied)) {
    flushBuffers(d);
  }
  if (m_lightsMarked) flushLights(d);
  if (m_materialMarked) {
    m_materialMarked = false;
    if (std::memcmp(&m_material.wanted, &m_material.applied, sizeof(D3DMATERIAL9)) != 0) {
      m_material.applied = m_material.wanted;
      d->SetMaterial(&m_material.applied);
    }
  }
  if (m_viewportMarked) {
    m_viewportMarked = false;
    if (std::memcmp(&m_viewport.wanted, &m_viewport.applied, sizeof(D3DVIEWPORT9)) != 0) {
      m_viewport.applied = m_viewport.wanted;
      d->SetViewport(&m_viewport.applied);
    }
  }
}

// Only what is marked can differ from what the device holds; it goes out
// in the cache's order, stage by stage and state by state.
void RenderStateCache::flushSamplers(IDirect3DDevice9* d) {
  for (uint64_t stages = m_samplerStages; stages != 0; stages &= stages - 1) {
    const int stage = lowestBit(stages);
    uint32_t* wanted = m_samplerWanted[stage];
    uint32_t* applied = m_samplerApplied[stage];
    for (int i = 0; i < kCachedSamplerStates; ++i) {
      if (wanted[i] == applied[i]) continue;
      applied[i] = wanted[i];
      d->SetSamplerState(uint32_t(stage), D3DSAMPLERSTATETYPE(D3DSAMP_ADDRESSU + i), wanted[i]);
    }
  }
  m_samplerStages = 0;
}

void RenderStateCache::flushStages(IDirect3DDevice9* d) {
  // With shaders the stages only carry the coordinate sets, which then run
  // untransformed in the stage's own order.
  const bool shaded =
      !m_stageBlock && (m_vertexShader.wanted != nullptr || m_pixelShader.wanted != nullptr);
  const int texcoord = stageSlot(D3DTSS_TEXCOORDINDEX);
  const int transformFlags = stageSlot(D3DTSS_TEXTURETRANSFORMFLAGS);
  const uint64_t stages = shaded ? m_stageChanged : m_stageDiffers;
  for (uint64_t left = stages; left != 0; left &= left - 1) {
    const int stage = lowestBit(left);
    uint32_t* wanted = m_stageWanted[stage];
    uint32_t* applied = m_stageApplied[stage];
    if (shaded) {
      wanted[texcoord] = uint32_t(stage);
      wanted[transformFlags] = D3DTTFF_DISABLE;
      if (!(m_stageDiffers >> stage & 1)) {
        // Nothing else of the stage differs.
        for (int i : {texcoord, transformFlags}) {
          if (wanted[i] == applied[i]) continue;
          applied[i] = wanted[i];
          d->SetTextureStageState(uint32_t(stage), kTrackedStageStates[i], wanted[i]);
        }
        continue;
      }
    }
    for (int i = 0; i < kCachedStageStates; ++i) {
      if (wanted[i] == applied[i]) continue;
      applied[i] = wanted[i];
      d->SetTextureStageState(uint32_t(stage), kTrackedStageStates[i], wanted[i]);
    }
  }
  m_stageChanged = 0;
  m_stageDiffers = 0;
}

void RenderStateCache::flushRenderStates(IDirect3DDevice9* d) {
  for (uint64_t marks = m_renderMarks; marks != 0; marks &= marks - 1) {
    const int i = lowestBit(marks);
    if (m_renderWanted[i] == m_renderApplied[i]) continue;
    m_renderApplied[i] = m_renderWanted[i];
    d->SetRenderState(kTrackedRenderStates[i], m_renderWanted[i]);
  }
  m_renderMarks = 0;
}

void RenderStateCache::flushTransforms(IDirect3DDevice9* d) {
  for (uint64_t marks = m_transformMarks; marks != 0; marks &= marks - 1) {
    const int t = lowestBit(marks);
    // An equal transform is not sent; it stays equal until it is written
    // again, which marks it again.
    D3DMATRIX& applied = m_transformApplied.matrices[t];
    if (sameMatrix(m_transformWanted[t], applied)) continue;
    applied = m_transformWanted[t];
    d->SetTransform(trackedTransform(t), &applied);
  }
  m_transformMarks = 0;
}

void RenderStateCache::flushBuffers(IDirect3DDevice9* d) {
  if (m_declaration.wanted != m_declaration.applied) {
    const int layout = m_declaration.wanted;
    m_declaration.applied = layout;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (layout != kNoVertexLayout && m_declarations) {
      declaration = m_declarations->declaration(layout);
    }
    if (d->SetVertexDeclaration(declaration) != D3D_OK) {
      const char* name = m_declarations ? m_declarations->layoutName(layout) : nullptr;
      logError("Can't set vertex stream declaration [%s]", name ? name : "");
    }
  }
  if (m_stream.wanted != m_stream.applied || m_stride.wanted != m_stride.applied) {
    m_stream.applied = m_stream.wanted;
    m_stride.applied = m_stride.wanted;
    d->SetStreamSource(0, m_stream.applied, 0, m_stride.applied);
  }
  // No index buffer leaves the last one bound: nothing draws indexed
  // without binding its own first.
  if (m_indices.wanted && m_indices.wanted != m_indices.applied) {
    m_indices.applied = m_indices.wanted;
    d->SetIndices(m_indices.applied);
  }
}

void RenderStateCache::flushLights(IDirect3DDevice9* d) {
  // A refused light leaves its enable for the next flush.
  bool refused = false;
  for (int i = 0; i < kCachedLights; ++i) {
    if (std::memcmp(&m_lightWanted[i], &m_lightApplied[i], sizeof(D3DLIGHT9)) != 0) {
      m_lightApplied[i] = m_lightWanted[i];
      if (d->SetLight(uint32_t(i), &m_lightApplied[i]) != D3D_OK) {
        refused = true;
        continue;
      }
    }
    if (m_lightEnableWanted[i] != m_lightEnableApplied[i]) {
      m_lightEnableApplied[i] = m_lightEnableWanted[i];
      d->LightEnable(uint32_t(i), m_lightEnableApplied[i] ? 1 : 0);
    }
  }
  m_lightsMarked = refused;
}
