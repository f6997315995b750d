/*
 * Turns the launch mode into a sequence of main loop states and carries out the game loop and
 * release states. dispatchLaunchMode picks the first state and uses the result of runState to
 * decide whether another follows. setState records the state, then for the game loop fills in the
 * names the mode needs, calls the mode's start script, pumps messages until the session ends and
 * asks for the release. Both rely on the global launch configuration and main loop, which must
 * exist before either is called.
 */
#include "app/game_states.h"

#include "app/launch_config.h"
#include "app/main_loop.h"
#include "core/log.h"
#include "core/path_table.h"
#include "script/script_engine.h"
#include "world/save_game.h"
#include "world/scene_services.h"

void GameStates::dispatchLaunchMode() {
  const int mode = g_launchConfig->launchMode();
  // "A state, then the game loop": the loop runs only when the first state succeeds.
  auto thenLoop = [](int state) {
    if (g_mainLoop->runState(state)) g_mainLoop->runState(STATE_GAME_LOOP);
  };
  switch (mode) {
    case LAUNCH_MODE_PLAY_GAME:
    case LAUNCH_MODE_PLAY_GAME_ALT:
      logSystem("Play game");
      g_mainLoop->runState(STATE_GAME_LOOP);
      return;
    case LAUNCH_MODE_VIEW_MODEL:
    case LAUNCH_MODE_VIEW_MODEL_ALT:
      thenLoop(STATE_VIEW_MODEL);
      return;
    case LAUNCH_MODE_VIEW_ANIMATION:
    case LAUNCH_MODE_VIEW_ANIMATION_ALT:
      logSystem("View animation [%s]", g_saveGame->animationName.c_str());
      thenLoop(STATE_VIEW_ANIMATION);
      return;
    case LAUNCH_MODE_VIEW_SCENE:
    case LAUNCH_MODE_VIEW_SCENE_ALT:
      logSystem("View scene [%s]", g_saveGame->sceneName.c_str());
      thenLoop(STATE_VIEW_SCENE);
      return;
    case LAUNCH_MODE_FLASH:
      thenLoop(STATE_FLASH);
      return;
    case LAUNCH_MODE_QUEST:
    case LAUNCH_MODE_QUEST_ALT:
      logSystem("View scene [%s]", g_saveGame->sceneName.c_str());
      g_mainLoop->runState(STATE_GAME_LOOP);
      return;
    case LAUNCH_MODE_MODULE:
    case LAUNCH_MODE_MODULE_ALT:
    case LAUNCH_MODE_SAVED_GAME:
    case LAUNCH_MODE_SAVED_GAME_ALT:
      g_mainLoop->runState(STATE_GAME_LOOP);
      return;
    case LAUNCH_MODE_STILLFRAME:
      thenLoop(STATE_STILLFRAME);
      return;
    case LAUNCH_MODE_PACKAGE_BUILD_SCENE:
      // No game loop here: a successful scene build goes straight to the release.
      if (g_mainLoop->runState(STATE_PACKAGE_BUILD_SCENE)) g_mainLoop->runState(STATE_RELEASE);
      return;
    case LAUNCH_MODE_PACKAGE_BUILD:
    case LAUNCH_MODE_PACKAGE_BUILD_FROM_2:
    case LAUNCH_MODE_PACKAGE_BUILD_FROM_3:
    case LAUNCH_MODE_PACKAGE_BUILD_FROM_4: {
      const int first = mode == LAUNCH_MODE_PACKAGE_BUILD          ? STATE_PACKAGE_BUILD_1
                        : mode == LAUNCH_MODE_PACKAGE_BUILD_FROM_2 ? STATE_PACKAGE_BUILD_2
                        : mode == LAUNCH_MODE_PACKAGE_BUILD_FROM_3 ? STATE_PACKAGE_BUILD_3
                                                                   : STATE_PACKAGE_BUILD_4;
      const int order[] = {STATE_PACKAGE_BUILD_1, STATE_PACKAGE_BUILD_2, STATE_PACKAGE_BUILD_3,
                           STATE_PACKAGE_BUILD_4};
      int start = 0;
      while (order[start] != first) ++start;
      for (int i = start; i < 4; ++i) {
        // Here true ends the chain and false moves on to the next step, the reverse of thenLoop.
        // Starting from build 3, start is 2: builds 3 and 4 run, and the still frame follows if
        // both return false.
        if (g_mainLoop->runState(order[i])) return;
      }
      thenLoop(STATE_STILLFRAME);
      return;
    }
    default:
      logError("This game mode NOT IMPLEMENTED");
      g_mainLoop->runState(STATE_RELEASE);
      return;
  }
}

bool GameStates::setState(int state) {
  // A failed release sticks: the plain STATE_RELEASE that follows it can't overwrite the record of
  // the failure.
  if (gameState != STATE_RELEASE_FAILED) gameState = state;
  if (state == STATE_GAME_LOOP) {
    logSystem("Enter game loop mode");
    // Scenes loaded from here on test the launch mode (4: no waypoints).
    setSceneLaunchMode(g_launchConfig->launchMode());
    // Stays null for the viewing modes, which then skip the script call and go directly to the
    // message pump.
    const char* start = nullptr;
    switch (g_launchConfig->launchMode()) {
      case LAUNCH_MODE_PLAY_GAME:
      case LAUNCH_MODE_PLAY_GAME_ALT:
        start = "game_start";
        break;
      case LAUNCH_MODE_FLASH:
        start = "flash_start";
        break;
      case LAUNCH_MODE_QUEST:
      case LAUNCH_MODE_QUEST_ALT:
        // The name is stored before the start script is called further down, so it is in place
        // when the script runs.
        g_saveGame->sceneName = g_paths->get(PATH_QUEST_SCENE_NAME);
        start = "quest_start";
        break;
      case LAUNCH_MODE_MODULE:
      case LAUNCH_MODE_MODULE_ALT:
        g_saveGame->moduleName = g_paths->get(PATH_MODULE_NAME);
        start = "module_start";
        break;
      case LAUNCH_MODE_SAVED_GAME:
      case LAUNCH_MODE_SAVED_GAME_ALT:
        g_saveGame->savedGameName = g_paths->get(PATH_SAVED_GAME_NAME);
        start = "savegame_start";
        break;
      case LAUNCH_MODE_STILLFRAME:
        g_saveGame->stillFrameName = g_paths->get(PATH_STILLFRAME_NAME);
        start = "sf_start";
        break;
      case LAUNCH_MODE_VIEW_MODEL:
      case LAUNCH_MODE_VIEW_MODEL_ALT:
        // The model's name is kept in animationName, not in a field of its own.
        g_saveGame->animationName = g_paths->get(PATH_MODEL_NAME);
        break;
      case LAUNCH_MODE_VIEW_ANIMATION:
      case LAUNCH_MODE_VIEW_ANIMATION_ALT:
      case LAUNCH_MODE_VIEW_SCENE:
      case LAUNCH_MODE_VIEW_SCENE_ALT:
      case LAUNCH_MODE_PACKAGE_BUILD_SCENE:
        g_saveGame->sceneName = g_paths->get(PATH_SCENE_NAME);
        break;
      default:
        break;
    }
    bool ok = true;
    if (start) {
      if (!g_scriptEngine->hasScripts()) {
        // Nothing to run yet: show a few frames, then leave.
        logSystem("No scripts loaded: leaving after %d frames", 3);
        // ok stays true, so the message pump below still runs, and the frame limit is what ends
        // it.
        g_mainLoop->setFrameLimit(3);
      } else {
        // A missing start function and one that raised are both a failed
        // start; the run result only tells the first, the engine's record of
        // this call tells the second.
        ok = g_scriptEngine->callFunction(start, 0) && !g_scriptEngine->lastCallFailed();
      }
    }
    if (ok) {
      g_mainLoop->pumpMessages();
    } else {
      logError("Scene initialization SCRIPT crashed.");
      // Flushed before the teardown starts, so the error is written out even if the release goes
      // wrong.
      g_log->flush(true);
      g_mainLoop->runState(STATE_RELEASE_FAILED);
    }
    logSystem("Exit from game");
    // Reached after a failed start too, so that path asks for STATE_RELEASE_FAILED first and then
    // for STATE_RELEASE.
    g_mainLoop->runState(STATE_RELEASE);
    // Compares by number, so the states that count as still running must be numbered below
    // STATE_RELEASE.
    return gameState < STATE_RELEASE;
  }
  // Both release states do the same work; they differ just in what gameState remembers.
  if (state == STATE_RELEASE || state == STATE_RELEASE_FAILED) {
    logSystem("Releasing game loop...");
    g_mainLoop->release();
    return false;
  }
  logError("Game state %i NOT implemented", state);
  return gameState < STATE_RELEASE;
}
