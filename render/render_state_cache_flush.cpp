// The render state cache's flush: shaders, samplers, texture stages, render
// states, transforms, the declaration with stream 0 and the indices,
// lights, material and viewport, each sent only when its wanted value
// differs from the one the device holds. Whole blocks are compared first,
// so a draw that changed little costs little.
#include <cstring>

#include "core/log.h"
#include "render/render_state_cache.h"
#include "render/render_state_tables.h"

using namespace platform;

namespace {

struct SlotTables {
  SlotTables() {
    for (int8_t& slot : render) slot = -1;
    for (int8_t& slot : stage) slot = -1;
    for (int i = 0; i < kCachedRenderStates; ++i) render[kTrackedRenderStates[i]] = int8_t(i);
    for (int i = 0; i < kCachedStageStates; ++i) stage[kTrackedStageStates[i]] = int8_t(i);
  }
  int8_t render[kD3DRenderStateLimit];
  int8_t stage[kD3DStageStateLimit];
};

const SlotTables& slotTables() {
  static const SlotTables tables;
  return tables;
}

}  // namespace

int renderSlot(D3DRENDERSTATETYPE state) {
  return state < kD3DRenderStateLimit ? slotTables().render[state] : -1;
}

int stageSlot(D3DTEXTURESTAGESTATETYPE type) {
  return type < kD3DStageStateLimit ? slotTables().stage[type] : -1;
}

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
  flushSamplers(d);
  flushStages(d);
  flushRenderStates(d);
  flushTransforms(d);
  flushBuffers(d);
  flushLights(d);
  if (std::memcmp(&m_material.wanted, &m_material.applied, sizeof(D3DMATERIAL9)) != 0) {
    m_material.applied = m_material.wanted;
    d->SetMaterial(&m_material.applied);
  }
  if (std::memcmp(&m_viewport.wanted, &m_viewport.applied, sizeof(D3DVIEWPORT9)) != 0) {
    m_viewport.applied = m_viewport.wanted;
    d->SetViewport(&m_viewport.applied);
  }
}

void RenderStateCache::flushSamplers(IDirect3DDevice9* d) {
  for (int stage = 0; stage < kCachedSamplers; ++stage) {
    uint32_t* wanted = m_samplerWanted[stage];
    uint32_t* applied = m_samplerApplied[stage];
    if (std::memcmp(wanted, applied, sizeof m_samplerWanted[stage]) != 0) {
      for (int i = 0; i < kCachedSamplerStates; ++i) {
        if (wanted[i] == applied[i]) continue;
        applied[i] = wanted[i];
        d->SetSamplerState(uint32_t(stage), D3DSAMPLERSTATETYPE(D3DSAMP_ADDRESSU + i), wanted[i]);
      }
    }
    m_samplerChanged[stage] = false;
  }
}

void RenderStateCache::flushStages(IDirect3DDevice9* d) {
  // With shaders the stages only carry the coordinate sets, which then run
  // untransformed in the stage's own order.
  const bool shaded =
      !m_stageBlock && (m_vertexShader.wanted != nullptr || m_pixelShader.wanted != nullptr);
  const int texcoord = stageSlot(D3DTSS_TEXCOORDINDEX);
  const int transformFlags = stageSlot(D3DTSS_TEXTURETRANSFORMFLAGS);
  for (int stage = 0; stage < kCachedStages; ++stage) {
    if (!m_stageChanged[stage]) continue;
    uint32_t* wanted = m_stageWanted[stage];
    uint32_t* applied = m_stageApplied[stage];
    if (shaded) {
      wanted[texcoord] = uint32_t(stage);
      wanted[transformFlags] = D3DTTFF_DISABLE;
    }
    for (int i = 0; i < kCachedStageStates; ++i) {
      if (wanted[i] == applied[i]) continue;
      applied[i] = wanted[i];
      d->SetTextureStageState(uint32_t(stage), kTrackedStageStates[i], wanted[i]);
    }
    m_stageChanged[stage] = false;
  }
}

void RenderStateCache::flushRenderStates(IDirect3DDevice9* d) {
  if (std::memcmp(m_renderWanted, m_renderApplied, sizeof m_renderWanted) == 0) return;
  for (int i = 0; i < kCachedRenderStates; ++i) {
    if (m_renderWanted[i] == m_renderApplied[i]) continue;
    m_renderApplied[i] = m_renderWanted[i];
    d->SetRenderState(kTrackedRenderStates[i], m_renderWanted[i]);
  }
}

void RenderStateCache::flushTransforms(IDirect3DDevice9* d) {
  for (int t = 0; t < kCachedTransforms; ++t) {
    // An equal transform keeps its mark and is looked at again next time.
    if (!m_transformChanged[t]) continue;
    D3DMATRIX& applied = m_transformApplied.matrices[t];
    if (std::memcmp(&m_transformWanted[t], &applied, sizeof(D3DMATRIX)) == 0) continue;
    applied = m_transformWanted[t];
    m_transformChanged[t] = false;
    d->SetTransform(trackedTransform(t), &applied);
  }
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
  for (int i = 0; i < kCachedLights; ++i) {
    if (std::memcmp(&m_lightWanted[i], &m_lightApplied[i], sizeof(D3DLIGHT9)) != 0) {
      m_lightApplied[i] = m_lightWanted[i];
      if (d->SetLight(uint32_t(i), &m_lightApplied[i]) != D3D_OK) continue;
    }
    if (m_lightEnableWanted[i] != m_lightEnableApplied[i]) {
      m_lightEnableApplied[i] = m_lightEnableWanted[i];
      d->LightEnable(uint32_t(i), m_lightEnableApplied[i] ? 1 : 0);
    }
  }
}
