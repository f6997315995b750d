// The shot list, blender and command stack while the shot language is not
// built: nothing parses and nothing is stacked.
#include "camera/camera_shots.h"

bool CameraShotList::parse(const char* text) {
  (void)text;
  clear();
  return false;
}

void CameraBlender::clear(const TimeFrame& frame) { (void)frame; }

bool CameraBlender::pushShots(GameCamera& camera, const CameraShotList& shots,
                              const TimeFrame& frame) {
  (void)camera, (void)shots, (void)frame;
  // A list holds no shots yet, so there is never anything to stack.
  return false;
}
