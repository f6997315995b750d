// The values every shader program can fetch or be handed: the skinning and
// particle limits, the camera's four matrices and the shader time, with the
// per-render update that refreshes them.
#pragma once

#include "platform/d3d9/d3d9.h"

class RenderStateCache;
class ShaderCameraSource;

struct ShaderSharedValues {
  int maxBones = 60;
  int maxParticles = 40;
  platform::D3DMATRIX view = platform::identityMatrix();
  platform::D3DMATRIX viewInverse = platform::identityMatrix();
  platform::D3DMATRIX projection = platform::identityMatrix();
  platform::D3DMATRIX viewProjection = platform::identityMatrix();
  float time = 0.0f;  // seconds, 0 to 300

  // At the start of each render: the cache forgets its vertex shader, the
  // time follows the real clock, the camera's matrices are copied and view
  // and projection go to the cache's transforms. A null cache or camera
  // skips their steps.
  void update(RenderStateCache* cache, ShaderCameraSource* camera);
  // Fills `values` with the scene camera's matrices, except while the
  // effective camera mode is Stillframe: a still frame keeps the matrices of
  // the last 3D render, as does a missing camera.
  static void copyCameraMatrices(ShaderSharedValues& values, ShaderCameraSource* camera);
};

// The current scene camera's view, inverse view, projection and
// view-projection matrices; a source that has no camera to offer leaves
// them as they are.
class ShaderCameraSource {
 public:
  virtual ~ShaderCameraSource() = default;
  virtual void copyCameraMatrices(ShaderSharedValues& values) = 0;
};
