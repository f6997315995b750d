// English sentences for Direct3D result codes, used in the render device's
// messages; a code without a sentence gives "Unknown Error".
#pragma once

#include "platform/hresult.h"

const char* d3dErrorText(platform::HRESULT result);
