// Result codes of the platform's component services (Direct3D, desktop
// composition, DirectInput, DirectSound): negative values are failures.
#pragma once

#include <cstdint>

namespace platform {

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = int32_t(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = int32_t(0x80070057u);
constexpr HRESULT E_NOTIMPL = int32_t(0x80004001u);

constexpr bool SUCCEEDED(HRESULT r) { return r >= 0; }
constexpr bool FAILED(HRESULT r) { return r < 0; }

}  // namespace platform
