// Creating a texture by procedure: the request rounded to what the device
// takes, then a ladder of retries (managed pool, smaller sizes, system
// memory) until the device accepts one or the ladder ends.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

// The texture made for `name`, or null (logged). Width, height, levels,
// format and pool are in-out: they leave with the values of the texture that
// was made (or of the last attempt).
platform::IDirect3DTexture9* createProcTexture(const char* name, uint32_t& width,
                                               uint32_t& height, uint32_t& levels,
                                               uint32_t usage, platform::D3DFORMAT& format,
                                               platform::D3DPOOL& pool);
