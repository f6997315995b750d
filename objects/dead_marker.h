// The dead marker as the entry of a freed repository slot, for the
// repository's own units.
#pragma once

#include "objects/object_repository.h"

class GameObject;

inline GameObject* deadMarker() {
  return reinterpret_cast<GameObject*>(ObjectRepository::kDeadMarker);
}
