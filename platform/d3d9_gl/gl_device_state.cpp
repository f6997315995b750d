// The table of render states by the groups of draw state they feed.
#include "platform/d3d9_gl/gl_device_state.h"

#include <initializer_list>

#include "platform/d3d9/d3d9_states.h"
#include "platform/d3d9/d3d9_types.h"

namespace platform {
namespace gl {

namespace {

struct RenderStateGroups {
  uint32_t groups[kD3DRenderStateLimit];

  RenderStateGroups() {
    for (uint32_t& g : groups) g = kDirtyProgram | kDirtyStateValues;
    auto set = [&](std::initializer_list<uint32_t> states, uint32_t group) {
      for (uint32_t s : states) groups[s] = group;
    };
    set({D3DRS_ZENABLE, D3DRS_ZFUNC, D3DRS_ZWRITEENABLE, D3DRS_STENCILENABLE, D3DRS_STENCILFAIL,
         D3DRS_STENCILZFAIL, D3DRS_STENCILPASS, D3DRS_STENCILFUNC, D3DRS_STENCILREF,
         D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK, D3DRS_TWOSIDEDSTENCILMODE,
         D3DRS_CCW_STENCILFAIL, D3DRS_CCW_STENCILZFAIL, D3DRS_CCW_STENCILPASS,
         D3DRS_CCW_STENCILFUNC},
        kDirtyDepthStencil);
    set({D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_BLENDOP,
         D3DRS_SEPARATEALPHABLENDENABLE, D3DRS_SRCBLENDALPHA, D3DRS_DESTBLENDALPHA,
         D3DRS_BLENDOPALPHA, D3DRS_BLENDFACTOR},
        kDirtyBlend);
    set({D3DRS_CULLMODE, D3DRS_FILLMODE, D3DRS_COLORWRITEENABLE, D3DRS_DEPTHBIAS,
         D3DRS_SLOPESCALEDEPTHBIAS, D3DRS_POINTSIZE},
        kDirtyRaster);
    set({D3DRS_SCISSORTESTENABLE}, kDirtyScissor);
    set({D3DRS_CLIPPLANEENABLE}, kDirtyClipEnable | kDirtyProgram);
    set({D3DRS_AMBIENT, D3DRS_FOGCOLOR, D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY,
         D3DRS_TEXTUREFACTOR, D3DRS_ALPHAREF},
        kDirtyStateValues);
  }
};

}  // namespace

uint32_t renderStateGroups(uint32_t state) {
  static const RenderStateGroups table;
  return state < kD3DRenderStateLimit ? table.groups[state] : kDirtyAll;
}

uint32_t transformGroups(uint32_t state) {
  switch (state) {
    // Lights are lit in camera space.
    case D3DTS_VIEW: return kDirtyTransforms | kDirtyLights;
    // Table fog reads whether the projection is a perspective one.
    case D3DTS_PROJECTION: return kDirtyTransforms | kDirtyProgram;
    default: return kDirtyTransforms;
  }
}

}  // namespace gl
}  // namespace platform
