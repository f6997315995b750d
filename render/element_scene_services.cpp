// The connection point of the scene service that the element passes use.
#include "render/element_scene_services.h"

ElementSceneService*& elementSceneService() {
  static ElementSceneService* service = nullptr;
  return service;
}
