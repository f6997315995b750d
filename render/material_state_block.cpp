// The material state block's stage textures and their apply.
#include "render/material_state_block.h"

#include "render/render_state_cache.h"

void MaterialStateBlock::reset() {
  for (Stage& stage : m_stages) stage = Stage();
}

void MaterialStateBlock::setTexture(uint32_t stage, platform::IDirect3DBaseTexture9* texture) {
  if (stage >= uint32_t(kStages)) return;
  Stage& s = m_stages[stage];
  s.set = true;
  if (s.texture != texture) {
    s.texture = texture;
    s.applied = false;
  }
}

void MaterialStateBlock::apply(RenderStateCache& cache) {
  platform::IDirect3DDevice9* device = cache.targetDevice();
  if (!device) return;
  for (uint32_t i = 0; i < uint32_t(kStages); ++i) {
    Stage& s = m_stages[i];
    if (!s.set || s.applied) continue;
    device->SetTexture(i, s.texture);
    s.applied = true;
  }
}
