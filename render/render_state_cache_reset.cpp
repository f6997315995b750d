// The render state cache's reset: the engine's starting state of a new
// device, partly sent at once (what the cache does not track), partly
// wanted and flushed.
#include <cstring>
#include <utility>

#include "render/float_bits.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"
#include "render/render_state_tables.h"
#include "render/video_system.h"

using namespace platform;

// Puts one stage back to its start: its texture transform, the light of the same number, its stage
// states and its sampler go into the wanted values, the untracked states straight to the device.
// The wanted arrays are written directly here, so each write also has to set its mark, as flush()
// visits marked entries only.
void RenderStateCache::resetStage(IDirect3DDevice9* d, uint32_t stage) {
  m_transformWanted[kTransformTexture0 + stage] = identityMatrix();
  // Texture transforms take slots 2 to 9, so stage 7 marks bit 9, just below the world's slot 10.
  m_transformMarks |= uint64_t(1) << (kTransformTexture0 + stage);
  // The stage number serves as a light number too, which holds only while kCachedStages and
  // kCachedLights are equal, both 8 now.
  m_lightEnableWanted[stage] = false;
  m_lightsMarked = true;

  uint32_t* s = m_stageWanted[stage];
  s[stageSlot(D3DTSS_COLOROP)] = D3DTOP_DISABLE;
  s[stageSlot(D3DTSS_ALPHAOP)] = D3DTOP_DISABLE;
  // This 0 goes out only when flushStages doesn't take its shader path; that path overwrites it
  // with the stage's own number, 3 for stage 3.
  s[stageSlot(D3DTSS_TEXCOORDINDEX)] = 0;
  s[stageSlot(D3DTSS_RESULTARG)] = D3DTA_CURRENT;
  s[stageSlot(D3DTSS_TEXTURETRANSFORMFLAGS)] = D3DTTFF_DISABLE;
  s[stageSlot(D3DTSS_COLORARG0)] = 0;
  s[stageSlot(D3DTSS_COLORARG1)] = 0;
  s[stageSlot(D3DTSS_COLORARG2)] = 0;
  s[stageSlot(D3DTSS_ALPHAARG0)] = 0;
  s[stageSlot(D3DTSS_ALPHAARG1)] = 0;
  s[stageSlot(D3DTSS_ALPHAARG2)] = 0;
  s[stageSlot(D3DTSS_CONSTANT)] = 0;
  // Both masks are needed: flushStages walks m_stageChanged with shaders and m_stageDiffers
  // without, and its shader path compares all twelve states only where m_stageDiffers is set too.
  m_stageChanged |= uint64_t(1) << stage;
  m_stageDiffers |= uint64_t(1) << stage;

  // Wrap addressing and linear filtering.
  const uint32_t samplers[kCachedSamplerStates] = {D3DTADDRESS_WRAP, D3DTADDRESS_WRAP,
                                                   D3DTADDRESS_WRAP, 0,
                                                   D3DTEXF_LINEAR,   D3DTEXF_LINEAR,
                                                   D3DTEXF_LINEAR,   0,
                                                   0,                1};
  // The array is in slot order, where entry i is sent as D3DSAMP_ADDRESSU + i: entry 4 is the
  // magnification filter, and the closing 1 at entry 9 is the maximum anisotropy.
  std::memcpy(m_samplerWanted[stage], samplers, sizeof samplers);
  m_samplerStages |= uint64_t(1) << stage;

  // What the cache does not track goes to the device at once.
  d->SetTexture(stage, nullptr);
  for (D3DTEXTURESTAGESTATETYPE bump : {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01, D3DTSS_BUMPENVMAT10,
                                        D3DTSS_BUMPENVMAT11, D3DTSS_BUMPENVLSCALE,
                                        D3DTSS_BUMPENVLOFFSET}) {
    d->SetTextureStageState(stage, bump, 0);
  }
  d->SetSamplerState(stage, D3DSAMP_SRGBTEXTURE, 0);
  d->SetSamplerState(stage, D3DSAMP_ELEMENTINDEX, 0);
  d->SetSamplerState(stage, D3DSAMP_DMAPOFFSET, 256);
}

// Without a device it returns false before any cached value is touched.
bool RenderStateCache::reset() {
  IDirect3DDevice9* d = device();
  if (!d) return false;
  invalidate();

  // The other eight of the eleven transform slots are filled by resetStage.
  for (int t : {kTransformView, kTransformProjection, kTransformWorld}) {
    m_transformWanted[t] = identityMatrix();
    m_transformMarks |= uint64_t(1) << t;
  }
  clearShaders();

  for (uint32_t stage = 0; stage < uint32_t(kCachedStages); ++stage) resetStage(d, stage);

  RenderDevice* rd = renderDevice();
  // With no render device or no owner, multisampling is set to off.
  const bool antialiased = rd && rd->owner && rd->owner->profile().aa > 0;
  // Six of these states also stand in the wanted table below with the same values, the depth bias
  // for one; a change in one table needs the same change in the other.
  const std::pair<D3DRENDERSTATETYPE, uint32_t> direct[] = {
      {D3DRS_LASTPIXEL, 1},
      {D3DRS_STENCILENABLE, 0},
      {D3DRS_NORMALIZENORMALS, 0},
      {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL},
      {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
      {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1},
      {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL},
      {D3DRS_VERTEXBLEND, 0},
      {D3DRS_CLIPPLANEENABLE, 0},
      {D3DRS_POINTSPRITEENABLE, 0},
      {D3DRS_INDEXEDVERTEXBLENDENABLE, 0},
      {D3DRS_TWEENFACTOR, 0},
      {D3DRS_TWOSIDEDSTENCILMODE, 0},
      {D3DRS_DEPTHBIAS, 0},
      {D3DRS_SEPARATEALPHABLENDENABLE, 0},
      {D3DRS_MULTISAMPLEANTIALIAS, antialiased ? 1u : 0u},
      {D3DRS_DITHERENABLE, 1},
  };
  // These calls bypass the cache and leave its wanted and applied values as they were.
  for (const auto& state : direct) d->SetRenderState(state.first, state.second);

  // Each tracked render state except the eight stencil ones. Fog distances travel as the bits of a
  // float, 100.0f as 0x42C80000. The order here doesn't set the sending order, which follows the
  // slots.
  const std::pair<D3DRENDERSTATETYPE, uint32_t> wanted[] = {
      {D3DRS_LOCALVIEWER, 1},
      {D3DRS_ZENABLE, 1},
      {D3DRS_FILLMODE, D3DFILL_SOLID},
      {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
      {D3DRS_ZWRITEENABLE, 1},
      {D3DRS_ALPHATESTENABLE, 0},
      {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1},
      {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL},
      {D3DRS_SRCBLEND, D3DBLEND_ONE},
      {D3DRS_DESTBLEND, D3DBLEND_ONE},
      {D3DRS_CULLMODE, D3DCULL_CCW},
      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
      {D3DRS_ALPHAREF, 0},
      {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
      {D3DRS_ALPHABLENDENABLE, 0},
      {D3DRS_CLIPPING, 1},
      {D3DRS_LIGHTING, 0},
      {D3DRS_AMBIENT, 0},
      {D3DRS_SPECULARENABLE, 0},
      {D3DRS_FOGENABLE, 0},
      {D3DRS_FOGCOLOR, 0},
      {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
      {D3DRS_FOGSTART, floatBits(100.0f)},
      {D3DRS_FOGEND, floatBits(100.0f)},
      {D3DRS_FOGDENSITY, floatBits(0.0f)},
      {D3DRS_RANGEFOGENABLE, 0},
      {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
      {D3DRS_COLORVERTEX, 0},
      {D3DRS_CLIPPLANEENABLE, 0},
      {D3DRS_POINTSPRITEENABLE, 0},
      {D3DRS_POINTSCALEENABLE, 0},
      {D3DRS_COLORWRITEENABLE, 15},
      {D3DRS_BLENDOP, D3DBLENDOP_ADD},
      {D3DRS_SLOPESCALEDEPTHBIAS, 0},
      {D3DRS_BLENDFACTOR, 0xFFFFFFFFu},
      {D3DRS_DEPTHBIAS, 0},
      {D3DRS_SEPARATEALPHABLENDENABLE, 0},
      {D3DRS_TEXTUREFACTOR, 0},
  };
  for (const auto& state : wanted) setRenderState(state.first, state.second);

  D3DMATERIAL9& material = m_material.wanted;
  // Specular, emissive and power stay at 0.
  std::memset(&material, 0, sizeof material);
  material.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
  material.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
  m_materialMarked = true;
  // Has to come last, since it sends what the steps above only marked.
  flush();
  return true;
}
