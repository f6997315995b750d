// The game states and the launch modes' dispatch: the state the program is
// in, the state a launch mode asks for first, and the game loop state that
// runs the start script function and the message pump. It reaches the main
// loop, the game core and the script host through their global pointers.
#pragma once

#include <cstdint>

// The game states. Only the game loop and the two releases do anything; the
// others are asked for by the launch modes that name them and only log that
// they are not implemented.
enum GameState {
  STATE_NONE = 0,                  // before the first state
  STATE_GAME_LOOP = 2,
  STATE_STILLFRAME = 3,            // also when no state of a package-build chain succeeds
  STATE_FLASH = 4,
  STATE_VIEW_MODEL = 5,
  STATE_VIEW_SCENE = 6,
  STATE_VIEW_ANIMATION = 7,
  STATE_PACKAGE_BUILD_SCENE = 8,
  // The package-build chain, run in the order 1, 2, 3, 4.
  STATE_PACKAGE_BUILD_2 = 10,
  STATE_PACKAGE_BUILD_3 = 11,
  STATE_PACKAGE_BUILD_4 = 12,
  STATE_PACKAGE_BUILD_1 = 13,
  STATE_RELEASE = 14,
  STATE_RELEASE_FAILED = 15,       // sticks: later states no longer replace it
};

class GameStates {
 public:
  // Runs the states the launch configuration's mode names, in order.
  void dispatchLaunchMode();
  // Enters the state (a failed release sticks); whether the program goes on.
  bool setState(int state);

  int32_t gameState = STATE_NONE;
};
