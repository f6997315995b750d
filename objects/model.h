// `Model`: one placed instance of a model resource in a scene - its
// elements, animation, controller, attachments, flag set and property - and
// the model settings read at the configuration pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "core/matrix34.h"
#include "core/vector3.h"
#include "geometry/model_property.h"
#include "objects/game_object.h"
#include "objects/model_action_points.h"
#include "objects/model_attachments.h"
#include "objects/model_services.h"
#include "render/resource_item.h"

class AnimationSoundSource;
class ModelElement;
class ModelResource;
class ZelkModelDefault;
struct ParticleAttachment;

class Model : public GameObject, public ResourceReferrer {
 public:
  static constexpr size_t kNameMax = 127;

  // The flag set. It is saved whole, so the bit positions are part of the
  // saved-game format.
  static constexpr uint64_t kPartialReceiver = 1ull << 0;
  static constexpr uint64_t kShown = 1ull << 1;
  static constexpr uint64_t kInView = 1ull << 2;
  static constexpr uint64_t kVisible = 1ull << 3;
  static constexpr uint64_t kNoRootBone = 1ull << 4;
  static constexpr uint64_t kCollectLightsAlways = 1ull << 5;
  static constexpr uint64_t kLightSetDue = 1ull << 8;
  static constexpr uint64_t kAreaDue = 1ull << 9;
  static constexpr uint64_t kLightsDue = 1ull << 10;
  static constexpr uint64_t kBoundsChanged = 1ull << 11;
  static constexpr uint64_t kTextureSetDue = 1ull << 12;
  static constexpr uint64_t kPushed = 1ull << 13;
  static constexpr uint64_t kHasSkeleton = 1ull << 14;
  static constexpr uint64_t kHasController = 1ull << 16;
  static constexpr uint64_t kMainCharacter = 1ull << 17;
  static constexpr uint64_t kSkinningDue = 1ull << 18;
  static constexpr uint64_t kLastPushOk = 1ull << 20;
  static constexpr uint64_t kShadowCaster = 1ull << 21;
  static constexpr uint64_t kShadowReceiver = 1ull << 22;
  static constexpr uint64_t kGridDebug = 1ull << 23;
  static constexpr uint64_t kMoved = 1ull << 24;
  static constexpr uint64_t kCharacter = 1ull << 25;
  static constexpr uint64_t kPoseComputed = 1ull << 28;
  static constexpr uint64_t kRuleDue = 1ull << 29;
  static constexpr uint64_t kFromScene = 1ull << 30;
  static constexpr uint64_t kObjectMark = 1ull << 31;
  static constexpr uint64_t kPlacedUnseen = 1ull << 34;
  static constexpr uint64_t kUpdateInViewOnly = 1ull << 35;
  static constexpr uint64_t kPresent = 1ull << 36;
  // Animated as if in view, so that its bones are there off screen too
  // (asked for by a pose lookup).
  static constexpr uint64_t kAlwaysEvaluate = 1ull << 37;
  static constexpr uint64_t kForceVisible = 1ull << 40;
  static constexpr uint64_t kMaterialsDue = 1ull << 45;
  static constexpr uint64_t kApplyingMaterials = 1ull << 46;
  static constexpr uint64_t kWidenBoxes = 1ull << 50;

  // Creation flags of `createModelObject`.
  static constexpr uint32_t kCreateDropRules = 0x1;
  static constexpr uint32_t kCreateHidden = 0x2;

  // Made by its resource (`ModelResource::createModel`); `instanceName` may
  // be null for a model restored from a saved game.
  Model(ModelScene* owner, ModelResource& resource, const char* instanceName);
  ~Model() override;
  // Models are made and freed by the thousand with every loaded game: their
  // memory comes from a pool of model-sized blocks.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  // Completes a new model: placement, elements, attachments, lighting,
  // texture set and a first pose.
  bool createModelObject(const Matrix34& placement, uint32_t creationFlags);

  // GameObject.
  GameObjectType objectType() const override { return GameObjectType_MODEL; }
  const char* instanceName() const override { return m_instanceName; }
  ObjectHandle ownerHandle() const override;
  bool push() override;
  bool pop(bool flag) override;
  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;
  bool validate() override;
  bool isHidden() const override { return (flags & kShown) == 0; }
  bool isDisplayed() const override { return shownAndPresent(); }
  bool getWorldTransform(Matrix34& out) override;
  bool getBoneWorldTransform(Matrix34& out, int32_t bone) override;
  int32_t findBone(const char* boneName) override;
  bool updateStep(const TimeFrame& frame, uint32_t stagger) override;
  bool animateStep(const TimeFrame& frame, uint32_t stagger) override;
  bool beginFrame(const TimeFrame& frame, uint32_t stagger) override;
  bool prepareRender(const TimeFrame& frame, uint32_t stagger) override;
  bool refreshLighting() override;
  bool release() override;
  // The world transform of the bone's parent; false when it has none.
  virtual bool getParentBoneWorldTransform(Matrix34& out, int32_t bone);

  // Links the model to a bone of the object of that name (model_links.cpp):
  // an empty bone takes the model's own first mapped bone, and the
  // controller takes the pair's animation set. Refused, logged, when the
  // parent is missing or the link would make the two follow each other.
  bool linkObject(const char* parentName, const char* bone);
  // Removes the model's link; its controller takes its own animation set.
  bool unlink();

  // ResourceReferrer: what the lost-references report prints.
  const char* referrerName() const override { return m_instanceName; }

  bool rename(const char* name);
  void setShown(bool shown, float fadeSeconds = 0.0f);
  bool updatePresence();
  void setMainCharacter(bool selected);
  void selectTextureSet(int32_t set);
  // The light-set name the model applies next (at most 127 characters).
  void setLightSetName(const char* name);
  // The scene data's property record of this instance.
  void applyPoseData(const ModelProperty& record);
  bool buildElements(int32_t expectedCount);
  bool createController(int32_t kind);
  void releaseController();
  // For the controllers and the animation component (model_targets.cpp):
  // the controller takes the trajectory named after the instance; a
  // character controller takes a direct waypoint target, or with
  // `fromWaypoint` the model plays the waypoint model pose's animation.
  bool notifyControllerName();
  bool setDirectControlTarget(const char* name, bool fromWaypoint);

  bool playSequence(const char* text);
  bool playFaceSequence(const char* text);
  bool playIdleSequence(const char* text);
  bool playFaceIdleSequence(const char* text);
  bool playRule(int32_t slot);
  bool playInitialRule();

  // An event of an animation's timeline ("code=argument"), raised once on
  // entering its point and once on leaving it; `animation` is null for the
  // step driver. True when the event was taken, false when it was filtered
  // out or is invalid. `force` is always true at the callers.
  bool handleAnimationEvent(AnimationSoundSource* animation, const char* source,
                            const char* text, const TimeFrame& time, bool leaving,
                            bool force = true);

  bool createMorph(const char* track);
  float playVoice(const char* track);
  void stopVoice();
  void releaseMorph();
  bool voicePlaying() const;

  // The placement (the scale is kept apart): true when it differed from the
  // current one by more than 0.001 in some component.
  bool setWorldTransform(const Matrix34& transform);
  void setScale(const Vector3& scale);
  // Follows the link to its target, when it has one.
  bool updateLink(const TimeFrame& frame);

  // The scene's soft-shadow sets; nothing happens when the state stays.
  void registerShadowReceiver(bool receiver);
  void registerShadowCaster(bool caster);

  // Motion, placement, bounds and lighting.
  void copyWorldTransform(Matrix34& out) const { out = m_world; }
  // Bone "bip01 head" in the world, else the world transform.
  void getHeadTransform(Matrix34& out);
  // The world transform turned a quarter turn about its y axis.
  void getFacingBasis(Matrix34& out) const;
  // The attachment's local transform carried by the scaled world transform.
  bool attachmentWorldTransform(Matrix34& out, const ParticleAttachment& attachment) const;
  // The controller's look target and the head transform; false without one.
  bool getLookTarget(Vector3& target, Matrix34& head);
  bool isAnimating() const;
  float getEyeHeight(bool second);
  bool computeBounds(const Matrix34& transform, Vector3& min, Vector3& max);
  bool computeWorldBounds(Vector3& min, Vector3& max);
  bool setTransformWithController(const Matrix34& transform, const TimeFrame& frame);
  void moveTo(const Matrix34& transform, const TimeFrame& frame);
  // As `moveTo`, then the controller's motion starts afresh.
  void placeAt(const Matrix34& transform, const TimeFrame& frame);
  // The axis rows' lengths become the scale.
  bool setTransformNormalized(const Matrix34& transform);
  bool faceDirection(const Vector3& direction);
  bool teleport(const char* waypoint, float distance);
  void forceUpdate(const TimeFrame& frame);
  // Once per frame from the render context: whether the model is drawn.
  bool updateRenderState();
  void followMainCharacter();
  bool applyLightset();
  // Adds the lights of the shown elements; true when the list is not empty.
  bool collectLights(std::vector<ObjectHandle>& list);
  void unregisterShadows();

  bool shownAndPresent() const { return (flags & (kShown | kPresent)) == (kShown | kPresent); }
  bool pushed() const { return (flags & kPushed) != 0; }
  // The model data when ready (the header is loaded on demand), else null.
  ZelkModelDefault* data();
  ModelResource& resource() { return *m_resource; }
  const ModelResource& resource() const { return *m_resource; }
  ModelScene* owner() { return m_owner; }
  ModelAnimation* animation() { return m_animation.get(); }
  ModelControllerService* controller() { return m_controller.get(); }
  MorphPlayer* morphPlayer() { return m_morph.get(); }
  const Matrix34& worldTransform() const { return m_world; }
  const Matrix34& inverseWorldTransform() const { return m_inverseWorld; }
  const Vector3& scale() const { return m_scale; }
  const char* currentLightSet() const { return m_currentLightSet; }

  // Shared state: the phases, the elements and the scripts read and set it.
  // The fields are laid out by use: what a save and a release read of every
  // model of a scene comes first and together (with the model's own parts
  // below), the name buffers, of which only the start is read, last.
  uint64_t flags = 0;
  int32_t areaIndex = -1;
  uint32_t reserved = 0;
  float lookDistance = 4.0f;
  // Negative: not following the main character.
  float walkDistance = -1.0f;
  // Most model data have one or two elements: those live in the model
  // itself, so making and freeing a model takes no list block of its own.
  boost::container::small_vector<std::unique_ptr<ModelElement>, 2> elements;
  // Its particles and lights (model_attachments.h).
  ModelAttachments attachments{*this};
  // One per action item of the model data; placed at every animation step.
  ModelActionPoints actionPoints{*this};

 private:
  // One soft-shadow set: the flag bit, the verbose line's word, and the
  // scene's calls that enter and leave it.
  using ShadowSetCall = void (ModelScene::*)(ObjectHandle);
  void registerShadowSet(bool on, uint64_t bit, const char* kind, ShadowSetCall add,
                         ShadowSetCall remove);
  ModelScene* m_owner;
  std::unique_ptr<ModelControllerService> m_controller;
  std::unique_ptr<ModelAnimation> m_animation;
  std::unique_ptr<MorphPlayer> m_morph;
  bool m_released = false;
  Vector3 m_scale{1.0f, 1.0f, 1.0f};
  Matrix34 m_world{1.0f};

 public:
  ModelProperty property;
  double fadeEnd = -1.0;
  float fadeDuration = 0.0f;

 private:
  // Plays on the body or face channel, through the "$" groups when asked.
  bool playOnChannel(const char* text, int32_t channel, int32_t mode, bool idle);
  bool inVisibilityRegistry() const;
  // Marks the receiving elements; whether any element receives.
  bool decideShadowReceiver();
  bool decideShadowCaster();
  // The model's level of detail choice of a motion step.
  void chooseLods();
  // The connected reflection of every visible reflective element.
  void updateReflections();
  // Asks the processor for the elements' and the animation's memory ahead
  // of a walk over all of them (saving and releasing touch every model of
  // a scene in turn, and their parts lie apart from the model). A save
  // reads the first line of each element; with `levels` the rest of the
  // element's head and the front of each of its levels are asked for too,
  // which a release and the destructors read.
  void prefetchParts(bool levels) const;
  // Bit 35 set and no element in view: the steps are skipped.
  bool offView() const { return (flags & kUpdateInViewOnly) && !(flags & kInView); }

  ModelResource* m_resource;
  char m_instanceName[kNameMax + 1] = {};
  Matrix34 m_inverseWorld{1.0f};
  char m_currentLightSet[kNameMax + 1] = {};
};
