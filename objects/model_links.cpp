// A model's link to a bone of another object, as scripts ask for it by
// name.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/log.h"
#include "objects/model.h"
#include "objects/model_services.h"
#include "objects/model_text.h"
#include "objects/sprite_services.h"

// Links a model to a bone of a named object and takes it off again, keeping the controller's
// animation set in step with the link. Linking to another model selects a set named after both
// resources; unlinking goes back to the model's own.
bool Model::linkObject(const char* parentName, const char* bone) {
  const char* target = textOf(parentName);
  const ObjectHandle found = spriteFindObject(target, true);
  GameObject* parent = found.isNull() ? nullptr : found.get();
  if (!parent) {
    return logError("Object  [%s] link: Can't find parent object [%s] to link", instanceName(),
                    target);
  }
  std::string boneName = cut(bone);
  if (boneName.empty()) {
    if (ModelAnimation* modelAnimation = animation()) {
      // The map is rebuilt before its first name is read as the default bone.
      modelAnimation->rebuildBoneMap();
      boneName = modelAnimation->firstMappedBoneName();
    }
  }
  if (linkWouldLoop(parent, this) || !link().set(parent, Matrix34(1.0f), boneName.c_str())) {
    return logError("Object [%s] link: Fail link to [%s] bone [%s]", instanceName(), target,
                    boneName.c_str());
  }
  ModelControllerService* modelController = controller();
  if (modelController && parent->objectType() == GameObjectType_MODEL) {
    // Resources "a" and "b" give the set "a&b", cut to kTextMax characters.
    std::string set = std::string(resourceName()) + "&" + parent->resourceName();
    if (set.size() > kTextMax) set.resize(kTextMax);
    modelController->setAnimationSet(set.c_str());
  }
  // A model parent's light set takes precedence, so the choice is made after linking.
  refreshLighting();
  return true;
}

bool Model::unlink() {
  if (ModelControllerService* modelController = controller()) {
    modelController->setAnimationSet(resourceName());
  }
  return link().clear();
}
