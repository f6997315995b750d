// The model's controller factory and the speed setter of the scripts.
#include "characters/model_controller_factory.h"

#include <new>

#include "characters/boat_control.h"
#include "characters/character.h"
#include "characters/model_controller.h"
#include "characters/position_controller.h"
#include "core/log.h"
#include "objects/model.h"

// Makes the controller that matches a type value and writes the speed entries of characters and
// boats. createControllerForModel casts the model's plain integer to the enum and hands over to
// createModelController, where an unknown value ends in the default branch as null.
// setCharacterSpeed works on a finished controller and checks its kind and the index before it
// writes.
std::unique_ptr<ModelController> createModelController(ModelControllerType type, Model& model) {
  switch (type) {
    case ModelControllerType_CHARACTER:
      // With nothrow a failed allocation also gives null, so callers need a single null check.
      return std::unique_ptr<ModelController>(new (std::nothrow) Character(model));
    case ModelControllerType_BOAT:
      return std::unique_ptr<ModelController>(new (std::nothrow) BoatControl(model));
    case ModelControllerType_POSITION:
      return std::unique_ptr<ModelController>(new (std::nothrow) PositionController(model));
    default:
      return nullptr;
  }
}

std::unique_ptr<ModelControllerService> createControllerForModel(int32_t kind, Model& model) {
  return createModelController(ModelControllerType(kind), model);
}

bool setCharacterSpeed(ModelController& controller, int32_t index, float value) {
  const ModelControllerType type = controller.getType();
  // The speed table is a separate base class, so this casts sideways and gives null for a
  // controller without one.
  auto* table = dynamic_cast<ControllerSpeedTable*>(&controller);
  const bool hasTable =
      table && (type == ModelControllerType_CHARACTER || type == ModelControllerType_BOAT);
  if (!hasTable) return logError("Invalid controller type");
  // The unsigned cast covers both bounds in one test: -1 becomes 4294967295 and is refused just as
  // 9 is.
  if (uint32_t(index) >= ControllerSpeedTable::kEntries) {
    return logError("Invalid controller speed target type %i", index);
  }
  table->speeds[index] = value;
  const char* name = controller.model().instanceName();
  if (type == ModelControllerType_CHARACTER) {
    logInfo("Set character [%s] speed [%i] to [%f]", name, index, double(value));
  } else {
    logInfo("Set boat [%s] speed [%i] to [%f]", name, index, double(value));
  }
  return true;
}
