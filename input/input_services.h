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

// The main character's movement controller, as far as the camera rigs use it.
class InputModelController {
 public:
  virtual ~InputModelController() = default;
  // The height above the controlled model at which the rig places the eye.
  virtual float eyeHeight(bool recompute) = 0;
  // Adds the controlled model's position to the pose's position row.
  virtual void addModelPosition(Matrix34& pose) = 0;
};

class InputWorldService {
 public:
  virtual ~InputWorldService() = default;
  virtual bool hasScene() const = 0;
  // Null without a main character or when it has no controller.
  virtual InputModelController* mainController() = 0;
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
