// What the vertex and index buffer wrappers ask of the render device (the
// vertex processing it was made with, whether the profile's details are the
// lowest, the render state cache that binds their buffers) and the pool
// ladder they share.
#pragma once

#include <cstdint>

#include "core/log.h"
#include "platform/d3d9/d3d9.h"

class RenderStateCache;

namespace dx_buffers {

// The render device's vertex-processing kind (0 software ... 5 pure
// hardware fixed-function); 0 without a video system.
int vertexProcessingKind();
bool detailsMinimum();
// Null without a render core.
RenderStateCache* stateCache();

// Creates a device buffer by `create(pool)`, stepping down the pool ladder
// while the device refuses: DEFAULT, MANAGED, SYSTEMMEM (a start in
// SYSTEMMEM goes SYSTEMMEM, MANAGED, SYSTEMMEM; one in MANAGED goes on to
// SYSTEMMEM only), logging a step message before each retry. `pool` ends
// as the pool last tried.
template <typename Create>
platform::HRESULT createDownTheLadder(platform::D3DPOOL& pool, const char* toManaged,
                                      const char* toSystemMemory, Create create) {
  using namespace platform;
  HRESULT result = create(pool);
  bool lastTry = false;
  for (int failure = 1; result != D3D_OK && failure <= 2 && !lastTry; ++failure) {
    if (failure == 1 && pool != D3DPOOL_MANAGED) {
      pool = D3DPOOL_MANAGED;
      logSystemError("%s", toManaged);
    } else {
      pool = D3DPOOL_SYSTEMMEM;
      logSystemError("%s", toSystemMemory);
      lastTry = true;
    }
    result = create(pool);
  }
  return result;
}

}  // namespace dx_buffers
