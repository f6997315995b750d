// The values every shader program can fetch or be handed: the skinning and
// particle limits, the camera's four matrices and the shader time.
#pragma once

#include "platform/d3d9/d3d9.h"

struct ShaderSharedValues {
  int maxBones = 60;
  int maxParticles = 40;
  platform::D3DMATRIX view = platform::identityMatrix();
  platform::D3DMATRIX viewInverse = platform::identityMatrix();
  platform::D3DMATRIX projection = platform::identityMatrix();
  platform::D3DMATRIX viewProjection = platform::identityMatrix();
  float time = 0.0f;  // seconds, 0 to 300
};

// The scene camera's view, inverse view, projection and view-projection
// matrices; a source that has no camera to offer leaves them as they are.
class ShaderCameraSource {
 public:
  virtual ~ShaderCameraSource() = default;
  virtual void copyCameraMatrices(ShaderSharedValues& values) = 0;
};
