// A cube texture of one texel a face, each face its own colour, for tests
// that read which face a direction selects.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/d3d9/d3d9.h"

// `faces` in D3DCUBEMAP_FACES order (+x, -x, +y, -y, +z, -z), as A8R8G8B8;
// null when the texture cannot be made or filled.
inline platform::IDirect3DCubeTexture9* makeFaceCube(platform::IDirect3DDevice9* device,
                                                     const uint32_t (&faces)[6]) {
  using namespace platform;
  IDirect3DCubeTexture9* cube = nullptr;
  if (device->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr) !=
      D3D_OK) {
    return nullptr;
  }
  for (uint32_t f = 0; f < 6; ++f) {
    D3DLOCKED_RECT locked;
    if (cube->LockRect(D3DCUBEMAP_FACES(f), 0, &locked, nullptr, 0) != D3D_OK) {
      cube->Release();
      return nullptr;
    }
    std::memcpy(locked.pBits, &faces[f], 4);
    cube->UnlockRect(D3DCUBEMAP_FACES(f), 0);
  }
  return cube;
}
