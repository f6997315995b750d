// The states the render state cache tracks, in its own order, and the
// lookups from the platform's state names to the cache's slots, constant
// tables so that the cache's writers, inline in its header, cost a table
// read and a store.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9_states.h"

constexpr int kCachedSamplers = 16;
constexpr int kCachedSamplerStates = 10;
constexpr int kCachedStages = 8;
constexpr int kCachedStageStates = 12;
constexpr int kCachedRenderStates = 46;
constexpr int kCachedTransforms = 11;
constexpr int kCachedLights = 8;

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

// The slot of every state name below the platform's limits, -1 for one the
// cache does not track.
template <uint32_t Limit>
struct StateSlotTable {
  int8_t slot[Limit];
};

template <uint32_t Limit, typename State, int Count>
constexpr StateSlotTable<Limit> makeStateSlots(const State (&tracked)[Count]) {
  StateSlotTable<Limit> table{};
  for (uint32_t i = 0; i < Limit; ++i) table.slot[i] = -1;
  for (int i = 0; i < Count; ++i) table.slot[uint32_t(tracked[i])] = int8_t(i);
  return table;
}

inline constexpr StateSlotTable<platform::kD3DRenderStateLimit> kRenderSlots =
    makeStateSlots<platform::kD3DRenderStateLimit>(kTrackedRenderStates);
inline constexpr StateSlotTable<platform::kD3DStageStateLimit> kStageSlots =
    makeStateSlots<platform::kD3DStageStateLimit>(kTrackedStageStates);

// The cache's slot of a state name, -1 for a state it does not track.
constexpr int renderSlot(platform::D3DRENDERSTATETYPE state) {
  return uint32_t(state) < platform::kD3DRenderStateLimit ? kRenderSlots.slot[uint32_t(state)] : -1;
}
constexpr int stageSlot(platform::D3DTEXTURESTAGESTATETYPE type) {
  return uint32_t(type) < platform::kD3DStageStateLimit ? kStageSlots.slot[uint32_t(type)] : -1;
}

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
