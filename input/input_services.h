// What the input asks of the subsystems built after it: the application
// (the game camera mode) and the world (whether a scene is current, and the
// main character's controller). The application connects the
// implementations at start-up; while one is not connected the input acts as
// it would with no scene and no main character.
#pragma once

struct Matrix34;

class InputApplicationService {
 public:
  virtual ~InputApplicationService() = default;
  // The game camera mode as the input sees it: Player while the application
  // forces it, else the application's camera mode (core/camera_modes.h).
  virtual int effectiveCameraMode() const = 0;
};

// The main character's movement controller, as far as the input uses it.
class InputModelController {
 public:
  // Controller kinds of getType.
  static constexpr int kCharacter = 1;
  static constexpr int kBoat = 2;
  static constexpr int kPosition = 3;

  virtual ~InputModelController() = default;
  // The height above the controlled model at which the rig places the eye.
  virtual float getEyeHeight(bool recompute) = 0;
  // Places the rig's camera pose for the controlled model (a character adds
  // its model's position to the position row).
  virtual void getCameraPose(Matrix34& pose) = 0;

  virtual int getType() const = 0;
  // Forgets the movement state (keys, run, automove).
  virtual void resetState() = 0;
  // The frame's mouse motion and wheel.
  virtual void pointerMotion(float dx, float dy, float wheel) = 0;
  virtual void setMoveForward(bool pressed) = 0;
  virtual void setMoveBack(bool pressed) = 0;
  virtual void setMoveLeft(bool pressed) = 0;
  virtual void setMoveRight(bool pressed) = 0;
  virtual void setRun(bool on) = 0;
  virtual void flipRun() = 0;
  // True ends the automatic forward movement, false toggles it; both
  // release the four move keys.
  virtual void switchAutoMove(bool stop) = 0;
  virtual void jump() = 0;
  // The crouch and the held-item states, toggled or set.
  virtual void flipCrouch() = 0;
  virtual void setCrouch(bool on) = 0;
  virtual void flipItem() = 0;
  virtual void setItem(bool on) = 0;
};

class InputWorldService {
 public:
  virtual ~InputWorldService() = default;
  virtual bool hasScene() const = 0;
  // Null without a main character or when it has no controller.
  virtual InputModelController* mainController() = 0;
  // The current scene camera's control kind; -1 without a scene camera.
  virtual int sceneCameraControlKind() const { return -1; }
  // The current scene camera's pose (the axis rows and the position row of
  // its world matrix); false without a scene or a scene camera.
  virtual bool sceneCameraPose(Matrix34& pose) const { return false; }
};

struct InputServices {
  InputApplicationService* application = nullptr;
  InputWorldService* world = nullptr;
};

InputServices& inputServices();

// The effective camera mode, or -1 while no application is connected.
int inputCameraMode();
// The main character's controller, null while no world is connected.
InputModelController* inputMainController();
// Whether a scene is current; false while no world is connected.
bool inputHasScene();
// The scene camera's control kind, -1 without one or without a world.
int inputSceneCameraControlKind();
// The scene camera's pose; false without a scene camera or a world.
bool inputSceneCameraPose(Matrix34& pose);
