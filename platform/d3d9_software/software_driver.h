// The software device's entry in the table of Direct3D drivers.
#pragma once

#include "platform/d3d9/d3d9_backend.h"

namespace platform {

D3D9Driver softwareDirect3DDriver();

}  // namespace platform
