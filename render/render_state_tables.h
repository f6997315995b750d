// The states the render state cache tracks, in its own order, and the
// lookups from the platform's state names to the cache's slots. Internal to
// the cache (render_state_cache*.cpp).
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9_states.h"
#include "render/render_state_cache.h"

// The 46 render states, in the order they are sent.
constexpr platform::D3DRENDERSTATETYPE kTrackedRenderStates[kCachedRenderStates] = {
    platform::D3DRS_LOCALVIEWER,      platform::D3DRS_ZENABLE,
    platform::D3DRS_FILLMODE,         platform::D3DRS_SHADEMODE,
    platform::D3DRS_ZWRITEENABLE,     platform::D3DRS_ALPHATESTENABLE,
    platform::D3DRS_SRCBLEND,         platform::D3DRS_DESTBLEND,
    platform::D3DRS_CULLMODE,         platform::D3DRS_ZFUNC,
    platform::D3DRS_ALPHAREF,         platform::D3DRS_ALPHAFUNC,
    platform::D3DRS_ALPHABLENDENABLE, platform::D3DRS_CLIPPING,
    platform::D3DRS_LIGHTING,         platform::D3DRS_AMBIENT,
    platform::D3DRS_SPECULARENABLE,   platform::D3DRS_FOGENABLE,
    platform::D3DRS_FOGCOLOR,         platform::D3DRS_FOGTABLEMODE,
    platform::D3DRS_FOGSTART,         platform::D3DRS_FOGEND,
    platform::D3DRS_FOGDENSITY,       platform::D3DRS_RANGEFOGENABLE,
    platform::D3DRS_FOGVERTEXMODE,    platform::D3DRS_COLORVERTEX,
    platform::D3DRS_CLIPPLANEENABLE,  platform::D3DRS_POINTSPRITEENABLE,
    platform::D3DRS_POINTSCALEENABLE, platform::D3DRS_COLORWRITEENABLE,
    platform::D3DRS_BLENDOP,          platform::D3DRS_SLOPESCALEDEPTHBIAS,
    platform::D3DRS_BLENDFACTOR,      platform::D3DRS_DEPTHBIAS,
    platform::D3DRS_SEPARATEALPHABLENDENABLE, platform::D3DRS_TEXTUREFACTOR,
    platform::D3DRS_AMBIENTMATERIALSOURCE, platform::D3DRS_DIFFUSEMATERIALSOURCE,
    platform::D3DRS_STENCILENABLE,    platform::D3DRS_STENCILFUNC,
    platform::D3DRS_STENCILREF,       platform::D3DRS_STENCILMASK,
    platform::D3DRS_STENCILWRITEMASK, platform::D3DRS_STENCILFAIL,
    platform::D3DRS_STENCILPASS,      platform::D3DRS_STENCILZFAIL,
};

// The 12 texture stage states, in the order they are sent.
constexpr platform::D3DTEXTURESTAGESTATETYPE kTrackedStageStates[kCachedStageStates] = {
    platform::D3DTSS_COLOROP,   platform::D3DTSS_COLORARG1, platform::D3DTSS_COLORARG2,
    platform::D3DTSS_ALPHAOP,   platform::D3DTSS_ALPHAARG1, platform::D3DTSS_ALPHAARG2,
    platform::D3DTSS_TEXCOORDINDEX, platform::D3DTSS_TEXTURETRANSFORMFLAGS,
    platform::D3DTSS_COLORARG0, platform::D3DTSS_ALPHAARG0, platform::D3DTSS_RESULTARG,
    platform::D3DTSS_CONSTANT,
};

// The transform slots: view, projection, texture 0 to 7, world.
constexpr int kTransformView = 0;
constexpr int kTransformProjection = 1;
constexpr int kTransformTexture0 = 2;
constexpr int kTransformWorld = 10;

constexpr platform::D3DTRANSFORMSTATETYPE trackedTransform(int slot) {
  return slot == kTransformView         ? platform::D3DTS_VIEW
         : slot == kTransformProjection ? platform::D3DTS_PROJECTION
         : slot == kTransformWorld
             ? platform::D3DTS_WORLD
             : platform::D3DTRANSFORMSTATETYPE(platform::D3DTS_TEXTURE0 + (slot - kTransformTexture0));
}

// The cache's slot of a state name, -1 for a state it does not track.
int renderSlot(platform::D3DRENDERSTATETYPE state);
int stageSlot(platform::D3DTEXTURESTAGESTATETYPE type);

// The ten sampler states are ADDRESSU to MAXANISOTROPY, numbered 1 to 10.
constexpr int samplerSlot(platform::D3DSAMPLERSTATETYPE type) {
  return type >= platform::D3DSAMP_ADDRESSU && type <= platform::D3DSAMP_MAXANISOTROPY
             ? int(type) - 1
             : -1;
}

constexpr int transformSlot(platform::D3DTRANSFORMSTATETYPE state) {
  return state == platform::D3DTS_VIEW         ? kTransformView
         : state == platform::D3DTS_PROJECTION ? kTransformProjection
         : state == platform::D3DTS_WORLD      ? kTransformWorld
         : (state >= platform::D3DTS_TEXTURE0 && state <= platform::D3DTS_TEXTURE7)
             ? kTransformTexture0 + int(state - platform::D3DTS_TEXTURE0)
             : -1;
}
