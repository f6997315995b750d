// The controller factory the application connects behind the model's
// controller interface: it makes the controller of a model's type.
#pragma once

#include <cstdint>
#include <memory>

#include "objects/model_services.h"

std::unique_ptr<ModelControllerService> createControllerForModel(int32_t kind, Model& model);
