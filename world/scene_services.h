// What a scene asks of the subsystems above the world: its cameras (made by
// the camera subsystem through a factory the application installs), the
// launch mode, and what the game core calls when it releases its scenes.
// Each service has a stand-in of the least the scene needs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "objects/game_object.h"

class DataStream;
class RenderSceneCamera;
class Scene;
class SceneActionDataManager;
class SceneCameraView;
class SkyDataManager;
struct TimeFrame;
class RainMapDataManager;
class WaypointDataManager;

// The data managers a scene takes its sky and its screen actions from;
// connected by the application (none: a scene gets neither).
struct SceneDataManagers {
  SkyDataManager* sky = nullptr;
  SceneActionDataManager* actions = nullptr;
  // The rain maps, named after their scenes (none: a scene makes no rain).
  RainMapDataManager* rain = nullptr;
  // The waypoint resources, named after their scenes (none: a scene has no
  // waypoints).
  WaypointDataManager* waypoints = nullptr;
};
SceneDataManagers& sceneDataManagers();

// The fixed-size part of a scene camera's saved record (the volumes and the
// records of its parts come on top); a loader refuses counts of cameras
// that the bytes left cannot hold at this size each.
constexpr int32_t kSceneCameraFixedBytes = 512;

// One camera of a scene, made with the scene and a name.
class SceneCameraObject {
 public:
  virtual ~SceneCameraObject() = default;
  virtual const char* name() const = 0;
  virtual bool push() = 0;
  virtual bool pop() = 0;
  virtual void release() = 0;
  // What models and lights read of the camera.
  virtual SceneCameraView* camera() = 0;
  // What the render core draws through while this is its scene's current
  // camera; null: the camera draws nothing.
  virtual RenderSceneCamera* renderCamera() { return nullptr; }
  // The camera's update in the scene's animation phase, while the world
  // runs.
  virtual bool update(const TimeFrame&) { return true; }
  // The camera's saved form: its name as a u16 text and its placement (48
  // bytes); bytes moved or the first negative result. A camera that cannot
  // take a name and a placement back refuses to load (-1).
  virtual int32_t save(DataStream& stream);
  virtual int32_t load(DataStream& stream) {
    (void)stream;
    return -1;
  }
};

// Makes a camera of the scene; null when it cannot be made.
using SceneCameraFactory = std::unique_ptr<SceneCameraObject> (*)(Scene& scene, const char* name);
void setSceneCameraFactory(SceneCameraFactory factory);
SceneCameraFactory sceneCameraFactory();
// The installed factory's camera, or null without a factory.
std::unique_ptr<SceneCameraObject> createSceneCamera(Scene& scene, const char* name);

// The launch mode the application was started in; the scene tests it for 4
// (no waypoints pushed, screen-action failures tolerated). The application
// sets it once it has read its launch configuration.
int32_t sceneLaunchMode();
void setSceneLaunchMode(int32_t mode);

// The interface's share of releasing the game core's scenes: every
// interface item released and deleted, and the modules that are not kept
// deleted (the kept ones reset).
class SceneReleaseService {
 public:
  virtual ~SceneReleaseService() = default;
  virtual void clearStillFrame() = 0;
  virtual void releaseModules(int32_t flag) = 0;
};

// Null until the application connects one; the callers then do nothing.
SceneReleaseService* sceneReleaseService();
void setSceneReleaseService(SceneReleaseService* service);

// A sound of one of a scene's five channel lists (0 effect, 1 voice, 2
// ambient, 3 ambient loop, 4 music), made by the sound system. Its instance
// name is the name it was created with.
class SceneSound : public GameObject {
 public:
  static constexpr uint32_t kPlaying = 0x2;
  static constexpr uint32_t kVoiceAllocated = 0x4;
  static constexpr uint32_t kPushed = 0x8;
  static constexpr uint32_t kInOwnHandler = 0x10;
  static constexpr uint32_t kReleaseWhenFinished = 0x2000;
  static constexpr uint32_t kReleased = 0x8000;

  explicit SceneSound(const char* source) : GameObject(source) {}
  GameObjectType objectType() const override { return GameObjectType_SOUND; }
  // Starts playback (a voice allocated at once when forced; released by the
  // sound system after its end with `autoRelease`); false when it cannot.
  virtual bool play(bool forceAllocation, bool autoRelease) = 0;
  // Stops playback; its stop event fires when `fireEvent`.
  virtual void stop(bool fireEvent) = 0;
  // The current volume applied again; false when the device refused it.
  virtual bool reapplyVolume() = 0;
  // After a load: a playing sound without a voice starts again.
  virtual bool restore(const TimeFrame& frame) = 0;
  // The length in seconds; 0 while the sound system cannot tell.
  virtual double length() const { return 0.0; }
  // Whether a voice of the sound device is connected (never without one).
  virtual bool hasVoice() const { return false; }
  // Lets go of the voice; false when there was none to let go.
  virtual bool disconnect() { return false; }
  // Moves the sound to the named destination; a sound without a place
  // refuses.
  virtual bool teleport(const char* destination, float distance) {
    (void)destination;
    (void)distance;
    return false;
  }

  uint32_t flags = 0;
};

// The sound system's side of scene sounds.
class SceneSoundMaker {
 public:
  virtual ~SceneSoundMaker() = default;
  // A device is there and both master volume factors are non-zero.
  virtual bool isAudible() const = 0;
  // A new sound on the channel from the source alias, named `name`; null
  // when it cannot be made.
  virtual SceneSound* createSound(int32_t channel, const char* name, const char* source,
                                  uint32_t flags) = 0;
};

// Null until one is connected: then no scene sound is made and nothing is
// audible.
SceneSoundMaker* sceneSoundMaker();
void setSceneSoundMaker(SceneSoundMaker* maker);

// A dialog of a scene, made by the dialog subsystem for one label of a
// dialog resource; its instance name is "dialog.label".
class SceneDialog : public GameObject {
 public:
  static constexpr uint32_t kPushed = 0x1;

  explicit SceneDialog(const char* resource) : GameObject(resource) {}
  GameObjectType objectType() const override { return GameObjectType_DIALOG; }
  // The phrase being played, negative when none.
  virtual int32_t currentPhrase() const = 0;
  // The object the dialog's alias table maps the name to, or none.
  virtual ObjectHandle resolveAlias(const char* name, int32_t argument) = 0;
  // The world point the model should look at while the dialog runs; false
  // when the dialog names none.
  virtual bool lookPosition(const GameObject& model, Vector3& out) {
    (void)model, (void)out;
    return false;
  }

  uint32_t flags = 0;
};

// The dialog subsystem's side of scene dialogs.
class SceneDialogMaker {
 public:
  virtual ~SceneDialogMaker() = default;
  // The dialog resource of that name in the dialog data manager (its items
  // sorted by name): found, or made (holder "dialog", a missing file
  // reported) and entered at its sorted place. False when there is none.
  virtual bool requestResource(const char* resource) = 0;
  // The dialog of the label made from the resource; null when it cannot be.
  virtual SceneDialog* createDialog(Scene& scene, const char* resource, const char* label) = 0;
};

// Null until one is connected: then no dialog is made.
SceneDialogMaker* sceneDialogMaker();
void setSceneDialogMaker(SceneDialogMaker* maker);

// Splits "dialog.label" at its first dot into the resource name and the
// label, both lower-cased and at most 127 characters; false, with "Invalid
// dialog label Name: must be [dialog.label], but [%s]", when either part is
// empty.
bool splitDialogLabelName(const char* name, std::string& resource, std::string& label);

// The input's hold on the main character: the facade detaches the current
// one's controller and attaches the new one's with the frame.
class SceneMainCharacterInput {
 public:
  virtual ~SceneMainCharacterInput() = default;
  virtual bool detach() = 0;
  virtual bool attach(const TimeFrame& frame) = 0;
};

// Null until the application connects one: both steps then succeed.
SceneMainCharacterInput* sceneMainCharacterInput();
void setSceneMainCharacterInput(SceneMainCharacterInput* input);

// The world's ray test that the scene's pointer ray and the camera's
// picking cast: the distance to the first hit along the ray within `length`
// among the collision groups of `mask` (the whole length when nothing is
// hit), and the hit's normal when `normal` is given and the test has one.
// The application connects its own; without it (and in a world without
// collision) nothing is hit and there is no normal.
class SceneRayCaster {
 public:
  virtual ~SceneRayCaster() = default;
  virtual void castRay(const Vector3& origin, const Vector3& direction, float length,
                       uint32_t mask, float& distance, Vector3* normal) {
    (void)origin, (void)direction, (void)mask, (void)normal;
    distance = length;
  }
};

// The connected ray test, or the default one while none is connected.
SceneRayCaster& sceneRayCaster();
// Null disconnects.
void setSceneRayCaster(SceneRayCaster* caster);
bool sceneRayCasterConnected();

// -- controller records --
// One controller record of a scene: an object of the scene with named,
// enveloped entries. The animation subsystem makes them; the scene only
// keeps, saves, loads and drops them.
class SceneControllerRecordItem {
 public:
  virtual ~SceneControllerRecordItem() = default;
  // The record's stream form: bytes moved or the first negative result.
  virtual int32_t save(DataStream& stream) const = 0;
  virtual int32_t load(DataStream& stream) = 0;
  // The entries go and the object becomes none.
  virtual void clear() = 0;
  // Flag bit 0: the scene drops the record.
  virtual bool finished() const = 0;
};

// Makes an empty record; null when none can be made.
using SceneControllerRecordFactory = std::unique_ptr<SceneControllerRecordItem> (*)();
// Null disconnects; without a factory no record can be loaded.
void setSceneControllerRecordFactory(SceneControllerRecordFactory factory);
SceneControllerRecordFactory sceneControllerRecordFactory();
std::unique_ptr<SceneControllerRecordItem> createSceneControllerRecord();
// -- end controller records --
