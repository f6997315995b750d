// The defaults of a new device's state and the lookups from the platform's
// state names to the slots that keep them.
#include "platform/d3d9/device_state.h"

#include <cstring>

namespace platform {

namespace {

uint32_t floatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

struct RenderDefault {
  D3DRENDERSTATETYPE state;
  uint32_t value;
};

// Every render state the device knows, with its value on a new device
// (depth testing follows the automatic depth buffer and is set apart).
const RenderDefault kRenderDefaults[] = {
    {D3DRS_ZENABLE, 0},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, 1},
    {D3DRS_ALPHATESTENABLE, 0},
    {D3DRS_LASTPIXEL, 1},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, 0},
    {D3DRS_ALPHABLENDENABLE, 0},
    {D3DRS_FOGENABLE, 0},
    {D3DRS_SPECULARENABLE, 0},
    {D3DRS_FOGCOLOR, 0},
    {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
    {D3DRS_FOGSTART, floatBits(0.0f)},
    {D3DRS_FOGEND, floatBits(1.0f)},
    {D3DRS_FOGDENSITY, floatBits(1.0f)},
    {D3DRS_RANGEFOGENABLE, 0},
    {D3DRS_STENCILENABLE, 0},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFFu},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
    {D3DRS_CLIPPING, 1},
    {D3DRS_LIGHTING, 1},
    {D3DRS_AMBIENT, 0},
    {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
    {D3DRS_COLORVERTEX, 1},
    {D3DRS_LOCALVIEWER, 1},
    {D3DRS_NORMALIZENORMALS, 0},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_VERTEXBLEND, 0},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_POINTSIZE, floatBits(1.0f)},
    {D3DRS_POINTSIZE_MIN, floatBits(1.0f)},
    {D3DRS_POINTSPRITEENABLE, 0},
    {D3DRS_POINTSCALEENABLE, 0},
    {D3DRS_POINTSCALE_A, floatBits(1.0f)},
    {D3DRS_POINTSCALE_B, floatBits(0.0f)},
    {D3DRS_POINTSCALE_C, floatBits(0.0f)},
    {D3DRS_MULTISAMPLEANTIALIAS, 1},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu},
    {D3DRS_PATCHEDGESTYLE, 0},
    {D3DRS_DEBUGMONITORTOKEN, 0},
    {D3DRS_POINTSIZE_MAX, floatBits(64.0f)},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, 0},
    {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_TWEENFACTOR, floatBits(0.0f)},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_POSITIONDEGREE, 3},
    {D3DRS_NORMALDEGREE, 1},
    {D3DRS_SCISSORTESTENABLE, 0},
    {D3DRS_SLOPESCALEDEPTHBIAS, 0},
    {D3DRS_ANTIALIASEDLINEENABLE, 0},
    {D3DRS_MINTESSELLATIONLEVEL, floatBits(1.0f)},
    {D3DRS_MAXTESSELLATIONLEVEL, floatBits(1.0f)},
    {D3DRS_ADAPTIVETESS_X, floatBits(0.0f)},
    {D3DRS_ADAPTIVETESS_Y, floatBits(0.0f)},
    {D3DRS_ADAPTIVETESS_Z, floatBits(1.0f)},
    {D3DRS_ADAPTIVETESS_W, floatBits(0.0f)},
    {D3DRS_ENABLEADAPTIVETESSELLATION, 0},
    {D3DRS_TWOSIDEDSTENCILMODE, 0},
    {D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_COLORWRITEENABLE1, 0xF},
    {D3DRS_COLORWRITEENABLE2, 0xF},
    {D3DRS_COLORWRITEENABLE3, 0xF},
    {D3DRS_BLENDFACTOR, 0xFFFFFFFFu},
    {D3DRS_SRGBWRITEENABLE, 0},
    {D3DRS_DEPTHBIAS, 0},
    {D3DRS_SEPARATEALPHABLENDENABLE, 0},
    {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},
    {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
};

struct KnownRenderStates {
  KnownRenderStates() {
    for (const RenderDefault& d : kRenderDefaults) known[d.state] = true;
    // The texture wrap states of the 16 coordinate sets.
    for (uint32_t s = D3DRS_WRAP0; s <= D3DRS_WRAP7; ++s) known[s] = true;
    for (uint32_t s = D3DRS_WRAP8; s <= D3DRS_WRAP15; ++s) known[s] = true;
  }
  bool known[kD3DRenderStateLimit] = {};
};

const KnownRenderStates& knownRenderStates() {
  static const KnownRenderStates known;
  return known;
}

}  // namespace

DeviceState::DeviceState(const D3DPRESENT_PARAMETERS& parameters,
                                         const D3DCAPS9& caps)
    : material{}, clipPlanes(size_t(caps.MaxUserClipPlanes) * 4, 0.0f) {
  std::memset(renderStates, 0, sizeof renderStates);
  for (const RenderDefault& d : kRenderDefaults) renderStates[d.state] = d.value;
  renderStates[D3DRS_ZENABLE] = parameters.EnableAutoDepthStencil ? 1 : 0;
  renderStates[D3DRS_POINTSIZE_MAX] = floatBits(caps.MaxPointSize);

  for (auto& sampler : samplerStates) {
    std::memset(sampler, 0, sizeof sampler);
    sampler[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    sampler[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    sampler[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    sampler[D3DSAMP_MAXANISOTROPY] = 1;
    sampler[D3DSAMP_DMAPOFFSET] = 256;
  }
  for (uint32_t stage = 0; stage < kDeviceStages; ++stage) {
    uint32_t* s = stageStates[stage];
    std::memset(s, 0, sizeof stageStates[stage]);
    // The first stage modulates the texture with the diffuse colour; the
    // others are off.
    s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    s[D3DTSS_TEXCOORDINDEX] = stage;
    s[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
    s[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    s[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    s[D3DTSS_RESULTARG] = D3DTA_CURRENT;
  }
  for (D3DMATRIX& m : transforms) m = identityMatrix();
  viewport.X = 0;
  viewport.Y = 0;
  viewport.Width = parameters.BackBufferWidth;
  viewport.Height = parameters.BackBufferHeight;
  viewport.MinZ = 0.0f;
  viewport.MaxZ = 1.0f;
  scissorRect = RECT{0, 0, int32_t(parameters.BackBufferWidth),
                     int32_t(parameters.BackBufferHeight)};
}

int DeviceState::samplerSlot(uint32_t sampler) {
  if (sampler < 16) return int(sampler);
  if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3) {
    return int(16 + sampler - D3DDMAPSAMPLER);
  }
  return -1;
}

int DeviceState::transformSlot(uint32_t state) {
  if (state == D3DTS_VIEW) return 0;
  if (state == D3DTS_PROJECTION) return 1;
  if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) return int(2 + state - D3DTS_TEXTURE0);
  if (state >= D3DTS_WORLD && state < D3DTS_WORLD + kDeviceWorldMatrices) {
    return int(10 + state - D3DTS_WORLD);
  }
  return -1;
}

bool DeviceState::isRenderState(uint32_t state) {
  return state < kD3DRenderStateLimit && knownRenderStates().known[state];
}

bool DeviceState::isStageState(uint32_t type) {
  switch (type) {
    case D3DTSS_COLOROP: case D3DTSS_COLORARG1: case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAOP: case D3DTSS_ALPHAARG1: case D3DTSS_ALPHAARG2:
    case D3DTSS_BUMPENVMAT00: case D3DTSS_BUMPENVMAT01: case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11: case D3DTSS_TEXCOORDINDEX: case D3DTSS_BUMPENVLSCALE:
    case D3DTSS_BUMPENVLOFFSET: case D3DTSS_TEXTURETRANSFORMFLAGS: case D3DTSS_COLORARG0:
    case D3DTSS_ALPHAARG0: case D3DTSS_RESULTARG: case D3DTSS_CONSTANT:
      return true;
    default:
      return false;
  }
}

uint32_t DeviceState::renderState(D3DRENDERSTATETYPE state) const {
  return isRenderState(state) ? renderStates[state] : 0;
}

uint32_t DeviceState::samplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type) const {
  const int slot = samplerSlot(sampler);
  return slot >= 0 && type > 0 && type < kD3DSamplerStateLimit ? samplerStates[slot][type] : 0;
}

uint32_t DeviceState::stageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type) const {
  return stage < kDeviceStages && isStageState(type) ? stageStates[stage][type] : 0;
}

const D3DMATRIX& DeviceState::transform(D3DTRANSFORMSTATETYPE state) const {
  static const D3DMATRIX identity = identityMatrix();
  const int slot = transformSlot(state);
  return slot >= 0 ? transforms[slot] : identity;
}

bool DeviceState::lightEnabled(uint32_t index) const {
  auto it = lights.find(index);
  return it != lights.end() && it->second.enabled;
}

}  // namespace platform
