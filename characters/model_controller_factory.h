// The movement controllers of models. None is built yet: the factory the
// application connects answers no controller for every kind, so models
// stand where they are placed.
#pragma once

#include <cstdint>
#include <memory>

#include "objects/model_services.h"

std::unique_ptr<ModelController> createControllerForModel(int32_t kind, Model& model);
