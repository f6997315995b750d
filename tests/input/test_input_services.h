// Stand-ins of the application and the world for the input tests: a game
// camera mode, a current scene and a main character's controller with an
// eye height and a model position. Connected while the object lives.
#pragma once

#include "core/camera_modes.h"
#include "core/matrix34.h"
#include "input/input_services.h"

class TestController : public InputModelController {
 public:
  float eyeHeight(bool recompute) override {
    ++eyeHeightCalls;
    if (recompute) ++recomputeCalls;
    return height;
  }
  void addModelPosition(Matrix34& pose) override { pose.t.addVector3(position); }

  float height = 0.0f;
  Vector3 position;
  int eyeHeightCalls = 0;
  int recomputeCalls = 0;
};

class TestInputServices : public InputApplicationService, public InputWorldService {
 public:
  TestInputServices() { inputServices() = InputServices{this, this}; }
  ~TestInputServices() override { inputServices() = InputServices{}; }
  TestInputServices(const TestInputServices&) = delete;
  TestInputServices& operator=(const TestInputServices&) = delete;

  int effectiveCameraMode() const override { return cameraMode; }
  bool hasScene() const override { return scene; }
  InputModelController* mainController() override { return withController ? &controller : nullptr; }

  int cameraMode = CAMERA_MODE_OBSERVER;
  bool scene = true;
  bool withController = true;
  TestController controller;
};
