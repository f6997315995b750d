// One texture of the texture manager as the texture slots hold it. Until the
// texture manager is built this is only its name and size; the manager adds
// the device texture behind it.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class IDirect3DBaseTexture9;
}

class DXTextureHandler {
 public:
  virtual ~DXTextureHandler() = default;

  // The device texture that binding sets on a stage; null while none is made.
  virtual platform::IDirect3DBaseTexture9* deviceTexture() const { return nullptr; }

  // The name text, which interface items also use as an image source.
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
};
