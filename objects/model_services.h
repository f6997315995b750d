// What a model asks of the subsystems above scene objects: the scene that
// holds it, the scene camera, its animation component, its movement
// controller and its lip-sync player. Each is an interface implemented by
// the later subsystem and connected by the application at start-up; until
// one is connected the factories here give a thin stand-in or nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/game_time.h"
#include "core/matrix34.h"
#include "core/quaternion.h"
#include "core/vector3.h"
#include "objects/object_handle.h"

class DataStream;
class GameObject;
class Intersection;
class Model;
class ModelElement;
class Sprite;
class ZelkMesh;

// The scene camera as models see it.
class SceneCameraView {
 public:
  virtual ~SceneCameraView() = default;

  // Unit axis rows; the position is the translation row.
  virtual const Matrix34& transform() const = 0;
  // The default distance for action points.
  virtual float actionRange() const = 0;
  // The view volume; its `intersects` tests boxes and spheres.
  virtual const Intersection& frustum() const = 0;
  // 0..10; 10 lets the game camera mode decide, 7 is the screen placement.
  virtual int32_t placementKind() const = 0;
  // Set while the camera mode puts the camera on the current screen.
  virtual bool assignedToScreen() const = 0;
  // The camera's area test of a box; a camera without areas accepts all.
  virtual bool areaAccepts(const Intersection& box) const {
    (void)box;
    return true;
  }

  // Action points and reflections. A camera without a lens projects
  // nothing (false), takes no offers and keeps its ranges.
  virtual bool worldToScreen(const Vector3& point, float& x, float& y) const {
    (void)point;
    x = y = 0.0f;
    return false;
  }
  // The ray from the camera through a screen point (depth 0: the near
  // plane): its origin and unit direction. A camera without a lens gives
  // none (false).
  virtual bool screenToRay(float x, float y, Vector3& origin, Vector3& direction) const {
    (void)x, (void)y, (void)origin, (void)direction;
    return false;
  }
  // The model's action point `index` as a candidate action target.
  virtual void offerActionPoint(Model& model, int32_t index) { (void)model, (void)index; }
  virtual void setActionRange(float range, float second) { (void)range, (void)second; }
  // Back to the camera's own ranges.
  virtual void resetActionRange() {}
  virtual void updateReflection(const Intersection& box, const Matrix34& attachment) {
    (void)box, (void)attachment;
  }
  // The automatic camera evaluates its cursor hint and area for the
  // transform (which may raise their signals) and answers its in-area flag.
  // A camera without an automatic camera answers false.
  virtual bool evaluateArea(const Matrix34& transform, const TimeFrame& frame) {
    (void)transform, (void)frame;
    return false;
  }
};

// The scene that holds a model: what models read of it and the lists and
// registries they enter.
class ModelScene {
 public:
  virtual ~ModelScene() = default;

  virtual ObjectHandle handle() const = 0;
  virtual const char* name() const = 0;
  // Null when the scene has no current camera.
  virtual SceneCameraView* currentCamera() = 0;
  // 0 morning, 1 day, 2 evening, 3 nighttime.
  virtual int32_t lightRule() const = 0;
  virtual bool showsShadowReceivers() const = 0;
  virtual bool showsPathGrid() const = 0;

  // The visibility registry. Entering may set the model's area index.
  virtual bool addToVisibility(Model& model) = 0;
  virtual void removeFromVisibility(Model& model) = 0;
  virtual void markAreaActive(int32_t area) = 0;
  // Whether the area lists the element as visible.
  virtual bool areaShowsElement(int32_t area, int32_t element) const = 0;

  // The soft shadows' sets, kept sorted by handle.
  virtual void addShadowReceiver(ObjectHandle model) = 0;
  virtual void removeShadowReceiver(ObjectHandle model) = 0;
  virtual void addShadowCaster(ObjectHandle model) = 0;
  virtual void removeShadowCaster(ObjectHandle model) = 0;

  // The most light passes an element draw may use at a level of detail.
  virtual uint32_t lightPassLimit(int32_t lod) const = 0;

  // A model of the scene by exact instance name, or null.
  virtual Model* findModel(const char* name) = 0;
  // The first other model of the scene linked to the object (the item a
  // model holds), or null.
  virtual Model* ownerModelOf(const GameObject* object) {
    (void)object;
    return nullptr;
  }
  // The scene's sprite of exactly that instance name; null when none, and
  // in a scene without sprites.
  virtual Sprite* findSprite(const char* name) {
    (void)name;
    return nullptr;
  }

  // Particles and lights of the scene; null or false while the scene has
  // none of them. A paused particle waits for an animation event.
  virtual GameObject* createParticle(const char* resource, const char* instanceName,
                                     const Vector3& size, const Matrix34& placement,
                                     bool paused) = 0;
  virtual GameObject* findParticle(const char* name) = 0;
  virtual bool removeParticle(GameObject* particle) = 0;
  virtual GameObject* createLight(const char* resource, const char* instanceName,
                                  const Matrix34& placement) = 0;
  virtual bool deleteLight(GameObject* light) = 0;
  // Switches a light of the scene on or off (its shown flag).
  virtual void setLightShown(GameObject* light, bool shown) {
    (void)light, (void)shown;
  }
  // Adds the scene's lights that reach the element to the list.
  virtual bool collectLightsInRange(ModelElement& element, std::vector<ObjectHandle>& list) = 0;

  // Motion, lighting and companions. Until the game core is connected a
  // scene has no main character, no waypoints, no light areas and no place
  // for a companion, and every model counts as in the current screen.
  virtual Model* mainCharacter() { return nullptr; }
  // How far the point lies from the main character's position; FLT_MAX
  // while the scene has no main character.
  virtual float mainCharacterDistance(const Vector3& point);
  virtual bool mainDialogActive() const { return false; }
  // The point the main dialog wants the model to look at; false without a
  // main dialog or when the dialog names none for the model.
  virtual bool mainDialogLookPosition(const Model& model, Vector3& out) {
    (void)model, (void)out;
    return false;
  }
  // The scene's model nearest to this one (other than it); null when none.
  virtual Model* nearestModel(const Model& model) {
    (void)model;
    return nullptr;
  }
  virtual bool isObjectAllowedOnScreen(const Model& model) const {
    (void)model;
    return true;
  }
  // The application flags that let the main character skip the view tests.
  virtual bool mainCharacterAlwaysDrawn() const { return false; }
  // The pose of the waypoint of that name; false when the scene lacks it.
  virtual bool findWaypoint(const char* name, Matrix34& out) {
    (void)name, (void)out;
    return false;
  }
  // A free place near the leader for a companion that fell behind.
  virtual bool findCompanionPlace(const Model& companion, const Model& leader, Vector3& out) {
    (void)companion, (void)leader, (void)out;
    return false;
  }
  // The light-set name of the light area that holds the sphere, for the
  // light rule; null when no area holds it.
  virtual const char* lightAreaSet(const Vector3& centre, float radius, int32_t rule) {
    (void)centre, (void)radius, (void)rule;
    return nullptr;
  }
  // Draws the model into every soft-shadow receiver entry that lists it.
  virtual void updateShadowReceivers(Model& model) { (void)model; }
};

// The per-model animation component: the skeleton (the model data's bones
// sorted by name), the two layers and the pose.
class ModelAnimation {
 public:
  enum Channel : int32_t { kBody = 0, kFace = 1 };
  // An idle sequence holds two or more animations that take turns.
  enum Mode : int32_t { kPlay = 0, kAppend = 1, kIdle = 2 };

  virtual ~ModelAnimation() = default;

  // The index of the bone of that name, or -1.
  virtual int32_t findBone(const char* name) const = 0;
  virtual int32_t boneCount() const = 0;
  // A bone's model-space matrix (second: its second matrix); false for an
  // index outside the skeleton.
  virtual bool boneMatrix(int32_t bone, Matrix34& out, bool second = false) const = 0;
  // The height of a present bone in its rest pose, the second component of
  // its rest translation; false for a bone no skeleton uses or an index
  // outside the skeleton.
  virtual bool boneRestHeight(int32_t bone, float& height) const {
    (void)bone, (void)height;
    return false;
  }
  // The parent bone's index, -1 for a root or an index outside the skeleton.
  virtual int32_t boneParent(int32_t bone) const {
    (void)bone;
    return -1;
  }

  virtual bool update(const TimeFrame& frame, bool outOfView) = 0;
  virtual bool computePose(const TimeFrame& frame, bool full, bool mainCharacter) = 0;
  virtual bool prepareLayers() = 0;
  virtual bool finishLayers() = 0;
  // Parses the sequence text (a bare animation name plays repeated without
  // end) and plays or appends it on the channel; false when it cannot.
  virtual bool playSequence(const char* text, int32_t channel, int32_t mode) = 0;
  // Whether either channel plays.
  virtual bool isPlaying() const { return false; }
  // The root motion of the last update: false when there is none.
  // `rotation` is applied to the model's axis rows.
  virtual bool rootMotion(Vector3& translation, Quaternion& rotation) const {
    (void)translation, (void)rotation;
    return false;
  }
  virtual void clearRootMotion() {}
  // The height offset of a bone marked for lowering the light probe;
  // false when the bone carries no such mark.
  virtual bool probeOffset(int32_t bone, float& offset) const {
    (void)bone, (void)offset;
    return false;
  }
  // Plays in step with another model's animation (a linked model).
  virtual void applyLayerSettings(const ModelAnimation& other) { (void)other; }
  virtual void updateTracker(const TimeFrame& frame, bool mainCharacter) {
    (void)frame, (void)mainCharacter;
  }
  // Element meshes that the skeleton drives.
  virtual bool bindMesh(ZelkMesh& mesh, bool fixedFunction) = 0;
  virtual void unbindMesh(ZelkMesh& mesh) = 0;

  // The bone map: rebuilt on demand; each entry names a skeleton bone by
  // index (negative: none). Without a map every entry answers -1.
  virtual void rebuildBoneMap() {}
  virtual int32_t mappedBone(int32_t entry) const {
    (void)entry;
    return -1;
  }
  // A skeleton bone's name; null for an index outside the skeleton.
  virtual const char* boneName(int32_t bone) const {
    (void)bone;
    return nullptr;
  }
  // The name of the bone the map's first entry names; empty when the map is
  // empty or the entry negative.
  const char* firstMappedBoneName() const {
    const char* name = boneName(mappedBone(0));
    return name ? name : "";
  }
  // The animations the component holds (their resources' names); null for
  // an index outside 0..count-1.
  virtual int32_t animationCount() const { return 0; }
  virtual const char* animationName(int32_t index) const {
    (void)index;
    return nullptr;
  }
  // The body layer's period value.
  virtual float bodyPeriod() const { return 0.0f; }
  // Of the active animations of the channel with that key: the speed and
  // direction of the active one (0 when none) and the sum of their
  // positions times their blend weights.
  virtual float activeSpeed(int32_t key) const {
    (void)key;
    return 0.0f;
  }
  virtual float activeDirection(int32_t key) const {
    (void)key;
    return 0.0f;
  }
  virtual float blendedPosition(int32_t key) const {
    (void)key;
    return 0.0f;
  }

  virtual int32_t save(DataStream& stream) = 0;
  virtual int32_t load(DataStream& stream) = 0;
};

using ModelAnimationFactory = std::unique_ptr<ModelAnimation> (*)(Model& model);
// Connected by the application; null restores the stand-in.
void setModelAnimationFactory(ModelAnimationFactory factory);
ModelAnimationFactory modelAnimationFactory();
// The connected factory's answer, or a stand-in without bones that plays
// nothing.
std::unique_ptr<ModelAnimation> createModelAnimation(Model& model);

enum ModelControllerType : int32_t {
  ModelControllerType_NONE = 0,
  ModelControllerType_CHARACTER = 1,
  ModelControllerType_BOAT = 2,
  ModelControllerType_POSITION = 3,
};

// The movement controller of a model as the model and the later layers see
// it; characters/ builds the controllers behind it. Those with a body are
// what a controller without the ability answers.
class ModelControllerService {
 public:
  virtual ~ModelControllerService() = default;

  virtual ModelControllerType kind() const = 0;
  virtual bool update(const TimeFrame& frame) = 0;
  virtual void takeTransform(const Matrix34& transform, const TimeFrame& frame) = 0;
  virtual void resetPositionSmoother(const Vector3& position) = 0;
  virtual void resetMotion() = 0;
  virtual bool isActive() const = 0;
  virtual void deselectMainCharacter() = 0;
  virtual void selectMainCharacter() = 0;
  virtual void sequenceStarts() = 0;
  virtual void setAnimationSet(const char* name) = 0;
  // True when the controller handles the argument.
  virtual bool offerAction(const char* argument) {
    (void)argument;
    return true;
  }
  virtual bool setWaypointTarget(const char* name, bool direct);
  virtual bool go2trajectory(const char* poseName, bool flag);
  virtual void release() = 0;
  virtual bool lookTarget(Vector3& out) {
    (void)out;
    return false;
  }
  // Whether the controlled character crouches (the head tracker lowers its
  // look point at such a model's head).
  virtual bool isCrouch() { return false; }
  // Ends a companion's following: it stays where it is.
  virtual void standStill() = 0;
  virtual bool follow(const char* name, float speed, float distance) = 0;
  virtual int32_t save(DataStream& stream) = 0;
  virtual int32_t load(DataStream& stream) = 0;
  virtual bool push() = 0;
  virtual bool pop() = 0;
  virtual void scaleChanged(const Vector3& scale) = 0;
  // A camera-mode change lets go of the held movement state (the move keys,
  // automatic movement); a controller without such state keeps nothing.
  virtual void resetFlags() {}
};

// Whether controllers of that kind follow the main character when the
// model's walk distance asks for it: characters do, boats and position
// controllers do not.
bool controllerFollowsMainCharacter(ModelControllerType kind);

using ModelControllerFactory = std::unique_ptr<ModelControllerService> (*)(int32_t kind, Model& model);
void setModelControllerFactory(ModelControllerFactory factory);
ModelControllerFactory modelControllerFactory();
// Kind 1 character, 2 boat, 3 position; null for any other kind and while
// no factory is connected.
std::unique_ptr<ModelControllerService> createModelController(int32_t kind, Model& model);

// The lip-sync player of one track on a model's face.
class MorphPlayer {
 public:
  virtual ~MorphPlayer() = default;

  virtual bool push() = 0;
  virtual bool pop() = 0;
  virtual bool play() = 0;
  virtual void stop() = 0;
  virtual bool playing() const = 0;
  // Seconds.
  virtual float duration() const = 0;
  virtual const char* getName() const = 0;
  // Its part of the model's saved form, marker included; the model writes
  // the marker of "no player" itself.
  virtual int32_t save(DataStream& stream) = 0;
  // Samples the track into the face channel of the animation.
  virtual void sample(ModelAnimation& animation, const TimeFrame& frame) {
    (void)animation, (void)frame;
  }
};

// Makes the player of a track (its resource looked up or created by the
// animation core); null, with the animation core's own message, when the
// track cannot be had, and null while nothing is connected.
using MorphPlayerFactory = std::unique_ptr<MorphPlayer> (*)(const char* track, Model& model);
void setMorphPlayerFactory(MorphPlayerFactory factory);
MorphPlayerFactory morphPlayerFactory();
std::unique_ptr<MorphPlayer> createMorphPlayer(const char* track, Model& model);
// Reads a player's part of a model's saved form, marker included, into
// `out` (none when the form holds no player or none can be made): the bytes
// read or negative. While nothing is connected the model accepts only the
// form without a player.
using MorphPlayerLoader = int32_t (*)(DataStream& stream, Model& model,
                                      std::unique_ptr<MorphPlayer>& out);
void setMorphPlayerLoader(MorphPlayerLoader loader);
MorphPlayerLoader morphPlayerLoader();
