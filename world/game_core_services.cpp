/*
 * Shares one service table across the program and, at each lookup, falls back to do-nothing
 * subsystems until some are connected.
 */
#include "world/game_core_services.h"

GameCoreServices& gameCoreServices() {
  static GameCoreServices services;
  return services;
}

GameCoreSubsystemService& gameCoreSubsystems() {
  static GameCoreSubsystemService standIn;
  GameCoreSubsystemService* connected = gameCoreServices().subsystems;
  return connected ? *connected : standIn;
}
