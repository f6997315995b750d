// Stand-in for the procedural texture classes until they are built: the
// render targets that the frame's post-effect chain draws into, as handlers
// of the procedural kind sized from the back buffer.
#pragma once

#include <cstdint>

#include "render/dx_texture_handler.h"

class ProcTargetStandIn : public DXTextureHandler {
 public:
  // `divisor` scales the back buffer's size: 1 full, 2 half.
  ProcTargetStandIn(const char* name, int32_t divisor);

  int32_t kind() const override { return 4; }
  bool isInterfaceImage() const override { return true; }
  uint32_t textureFormat() const override;
  // A one-level A8R8G8B8 render target in the default pool, through the
  // procedure ladder; false without a device.
  bool allocate() override;

  int32_t divisor;
};

// The targets the frame's effects use, with their divisors, in registration
// order.
struct ProcTargetName {
  const char* name;
  int32_t divisor;
};
extern const ProcTargetName kProcTargetNames[6];
