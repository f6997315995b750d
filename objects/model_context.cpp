// The model resource's render context: its instance list.
#include "objects/model_context.h"

#include "core/log.h"
#include "objects/model.h"
#include "objects/model_resource.h"

bool ModelContext::checkReleased() {
  if (instances.empty()) return true;
  logError("Not all model references release for model [%s]", resource.name());
  for (int32_t i = 0; i < instances.count(); ++i) {
    logInfo("%2i) %s", int(i), instances[i] ? instances[i]->instanceName() : "NULL");
  }
  return false;
}

bool ModelContext::removeInstance(Model* model) {
  for (int32_t i = 0; i < instances.count(); ++i) {
    if (instances[i] != model) continue;
    instances[i] = instances[instances.count() - 1];
    instances.removeAt(instances.count() - 1);
    return true;
  }
  return false;
}
