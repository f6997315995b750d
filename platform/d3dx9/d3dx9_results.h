// Result codes of D3DX9 shared by its texture and shader parts.
#pragma once

#include "platform/d3d9/d3d9_types.h"

namespace platform {

constexpr HRESULT D3DXERR_INVALIDDATA = makeD3DResult(2905);

}  // namespace platform
