#include "world/game_core_services.h"

GameCoreServices& gameCoreServices() {
  static GameCoreServices services;
  return services;
}
