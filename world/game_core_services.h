// What the game core asks of the subsystems built after it while a scene or
// a saved game loads: the sound update and the 2D interface update of a
// loading frame. The application connects the implementation at start-up;
// while none is connected a loading frame updates neither.
#pragma once

struct TimeFrame;

class GameCoreFrameService {
 public:
  virtual ~GameCoreFrameService() = default;
  // One sound update with the loading frame's time frame.
  virtual void updateSound(const TimeFrame& frame) = 0;
  // The interface modules' and items' update with the same time frame.
  virtual void updateInterface(const TimeFrame& frame) = 0;
};

struct GameCoreServices {
  GameCoreFrameService* frame = nullptr;
};

GameCoreServices& gameCoreServices();
