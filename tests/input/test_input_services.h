// Stand-ins of the application and the world for the input tests: a game
// camera mode, a current scene with its camera, and a main character's
// controller with an eye height and a model position that records the calls
// the input makes. Connected while the object lives.
#pragma once

#include <string>
#include <vector>

#include "core/camera_modes.h"
#include "core/matrix34.h"
#include "input/input_services.h"

class TestController : public InputModelController {
 public:
  float getEyeHeight(bool recompute) override {
    ++eyeHeightCalls;
    if (recompute) ++recomputeCalls;
    return height;
  }
  void getCameraPose(Matrix34& pose) override { pose.t.addVector3(position); }

  // The other calls as texts: "reset", "motion 2 -3 0", "forward 1",
  // "back 0", "left 1", "right 0", "run 1", "fliprun", "automove 1", "jump",
  // "flipcrouch", "crouch 1", "flipitem", "item 0".
  int getType() const override { return type; }
  void resetState() override { calls.push_back("reset"); }
  void pointerMotion(float dx, float dy, float wheel) override {
    calls.push_back("motion " + number(dx) + " " + number(dy) + " " + number(wheel));
  }
  void setMoveForward(bool on) override { calls.push_back(on ? "forward 1" : "forward 0"); }
  void setMoveBack(bool on) override { calls.push_back(on ? "back 1" : "back 0"); }
  void setMoveLeft(bool on) override { calls.push_back(on ? "left 1" : "left 0"); }
  void setMoveRight(bool on) override { calls.push_back(on ? "right 1" : "right 0"); }
  void setRun(bool on) override { calls.push_back(on ? "run 1" : "run 0"); }
  void flipRun() override { calls.push_back("fliprun"); }
  void switchAutoMove(bool stop) override { calls.push_back(stop ? "automove 1" : "automove 0"); }
  void jump() override { calls.push_back("jump"); }
  void flipCrouch() override { calls.push_back("flipcrouch"); }
  void setCrouch(bool on) override { calls.push_back(on ? "crouch 1" : "crouch 0"); }
  void flipItem() override { calls.push_back("flipitem"); }
  void setItem(bool on) override { calls.push_back(on ? "item 1" : "item 0"); }

  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }

  float height = 0.0f;
  Vector3 position;
  int eyeHeightCalls = 0;
  int recomputeCalls = 0;
  int type = InputModelController::kCharacter;
  std::vector<std::string> calls;

 private:
  static std::string number(float v) {
    std::string s = std::to_string(v);
    // "2.500000" -> "2.5", "-3.000000" -> "-3"
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
  }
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
  int sceneCameraControlKind() const override { return scene && camera ? cameraControlKind : -1; }
  bool sceneCameraPose(Matrix34& pose) const override {
    if (!scene || !camera) return false;
    pose = cameraPose;
    return true;
  }

  int cameraMode = CAMERA_MODE_OBSERVER;
  bool scene = true;
  bool withController = true;
  // The scene camera, present while `camera` is set.
  bool camera = false;
  int cameraControlKind = 10;
  Matrix34 cameraPose = Matrix34(1.0f);
  TestController controller;
};
