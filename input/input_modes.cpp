#include "input/input_modes.h"

namespace {

struct ModeKinds {
  int pointer;
  int camera;
};

// Observer, Game, Dialog, DialogCursor, Fixed, Movie, Stillframe, Editor,
// EditorFly, 2d, 3d, Player.
const ModeKinds kModes[12] = {{0, 2}, {0, 4}, {1, 4}, {2, 4}, {1, 6}, {5, 0},
                              {2, 1}, {3, 1}, {4, 2}, {2, 7}, {2, 8}, {3, 5}};

}  // namespace

int pointerKindOfMode(int mode) { return mode >= 0 && mode < 12 ? kModes[mode].pointer : 5; }

int cameraKindOfMode(int mode) { return mode >= 0 && mode < 12 ? kModes[mode].camera : 0; }

bool motionMayReachController(int mode) {
  const int kind = pointerKindOfMode(mode);
  return kind == 0 || kind == 4;
}
