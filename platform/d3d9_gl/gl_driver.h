// The OpenGL device's entry in the table of Direct3D drivers.
#pragma once

#include "platform/d3d9/d3d9_backend.h"

namespace platform {
namespace gl {

D3D9Driver direct3DDriver();

}  // namespace gl
}  // namespace platform
