// One texture of the texture manager as the texture slots hold it. Until the
// texture manager is built this is only its name and size; the manager adds
// the device texture behind it.
#pragma once

#include <cstdint>
#include <string>

class DXTextureHandler {
 public:
  virtual ~DXTextureHandler() = default;

  // The name text, which interface items also use as an image source.
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
};
