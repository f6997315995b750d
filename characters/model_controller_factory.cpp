// The controller factory: characters, boats and position controllers come
// with navigation; until then every kind gets none.
#include "characters/model_controller_factory.h"

std::unique_ptr<ModelController> createControllerForModel(int32_t, Model&) { return nullptr; }
