// The last error of this thread as the file layer sets it (inside platform/
// only): a Windows error code, and the host's error number behind it, from
// which `lastErrorReason` (files.h) gives the host's own words.
#pragma once

#include <cstdint>

namespace platform {

// A code the layer sets itself; its reason reads as the nearest host error.
void setError(uint32_t code);
// The code of the host's errno, and errno kept for the reason.
void setErrorFromErrno();

}  // namespace platform
