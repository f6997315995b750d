// `Particle`: the game object of one running particle effect - a placement,
// a scale, an optional link to a bone of another object, show, pause and
// restart switches, a start sound, and one `ParticleLayer` per layer of the
// effect data. A scene particle lives in the object repository and in its
// scene's visibility registry; an interface particle (handle 0, no owner)
// belongs to an interface item and draws into that item's 2D records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/game_time.h"
#include "core/matrix34.h"
#include "core/vector3.h"
#include "objects/game_object.h"
#include "objects/particle_layer.h"
#include "objects/particle_owner.h"
#include "render/resource_item.h"

class DataStream;
class Intersection;
class ParticleResource;
class ParticleScene;
struct StillFrameDrawRecord;

// Last registry position, world transform and its inverse; 108 bytes saved.
struct ParticlePlacement {
  static constexpr int32_t kBytes = 108;

  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  Vector3 registryPosition;
  Matrix34 world{1.0f};
  Matrix34 inverseWorld{1.0f};
};

class Particle : public GameObject, public ResourceReferrer, public ParticleOwner {
 public:
  static constexpr size_t kNameMax = 127;
  // A translation change of more than this on some axis is a move.
  static constexpr float kMoveThreshold = 0.1f;
  // The volume of an interface particle's start sound.
  static constexpr float kInterfaceSoundVolume = 0.2f;

  // The flag word.
  static constexpr uint32_t kShown = 0x00000001;
  static constexpr uint32_t kPaused = 0x00000004;
  static constexpr uint32_t kInArea = 0x00000008;
  static constexpr uint32_t kInView = 0x00000010;
  static constexpr uint32_t kLightingRefresh = 0x00000200;
  static constexpr uint32_t kRegistryUpdate = 0x00000400;
  static constexpr uint32_t kPushed = 0x00002000;
  static constexpr uint32_t kLinkVisible = 0x00004000;
  static constexpr uint32_t kBoundsDirty = 0x00100000;
  static constexpr uint32_t kSoundPending = 0x00200000;
  static constexpr uint32_t kEmittedThisFrame = 0x00400000;
  static constexpr uint32_t kOneShot = 0x00800000;
  static constexpr uint32_t kHadParticles = 0x01000000;
  static constexpr uint32_t kFinished = 0x02000000;
  static constexpr uint32_t kInterface = 0x08000000;
  static constexpr uint32_t kDrawnIntoRecord = 0x10000000;
  static constexpr uint32_t kPreSimulationRequest = 0x20000000;
  static constexpr uint32_t kObjectMark = 0x40000000;

  // An interface particle: the repository is asked for index -1 around the
  // construction (by the resource), so it keeps handle 0. A null name is
  // empty.
  Particle(ParticleResource& resource, const char* name);
  // A scene particle owned by `owner`; a null name gives
  // "auto_particle_%08X" of the particle's address.
  Particle(ParticleScene* owner, ParticleResource& resource, const char* name);
  // The release, then the emission points and layers are freed.
  ~Particle() override;

  // GameObject.
  GameObjectType objectType() const override { return GameObjectType_PARTICLE; }
  uint32_t creationParameter() const override { return 0; }
  const char* instanceName() const override { return m_instanceName; }
  // The owner handle's low 24 bits; -1 (all bits) without an owner.
  ObjectHandle ownerHandle() const override;
  bool push() override;
  bool pop(bool quiet) override;
  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;
  bool validate() override { return true; }
  bool updateStep(const TimeFrame&, uint32_t) override { return true; }
  bool animateStep(const TimeFrame&, uint32_t) override { return true; }
  bool beginFrame(const TimeFrame& frame, uint32_t stagger) override;
  bool prepareRender(const TimeFrame& frame, uint32_t stagger) override;
  bool refreshLighting() override;
  bool release() override;

  // ResourceReferrer.
  const char* referrerName() const override { return m_instanceName; }

  // ParticleOwner.
  const ZelkParticleData* effectData() override;
  const Matrix34& worldTransform() const override { return placement.world; }
  const Matrix34& inverseWorldTransform() const override { return placement.inverseWorld; }
  bool isPaused() const override { return (flags & kPaused) != 0; }
  bool isInterfaceParticle() const override { return (flags & kInterface) != 0; }
  int32_t emissionPointCount() const override { return int32_t(emissionPoints.size()); }
  const Vector3& emissionPoint(int32_t index) const override {
    return emissionPoints[size_t(index)];
  }
  float density() const override { return densityValue; }
  SceneCameraView* sceneCamera() override;
  bool freeCameraView() const override;
  bool layerInVisibleArea(int32_t layerIndex) override;
  void setEmittedThisFrame() override { flags |= kEmittedThisFrame; }
  void requestRegistryUpdate() override { flags |= kRegistryUpdate; }
  void clearDrawnIntoRecord() override { flags &= ~kDrawnIntoRecord; }

  // Switches. Each returns the current state when it does not change;
  // otherwise it logs "Show"/"Hide" or "Pause"/"Play" unless quiet.
  bool setShown(bool show, bool quiet);
  bool setPaused(bool pause, bool quiet);
  // Every layer re-applies its object scale and restarts.
  void restart();
  void restartAt(const TimeFrame& time);
  // Every layer begins a new cycle (particles kept); the start sound is due.
  void resetLayers(const TimeFrame& time);
  void requestRefresh() { flags |= kPreSimulationRequest; }
  bool rename(const char* name);

  // Placement.
  bool setWorldTransform(const Matrix34& m);
  bool teleport(const char* waypoint, float offset);
  bool placeAt(const Matrix34& m, bool keepLayers);
  bool setScale(const Vector3& scale);

  // Drawing into interface records, and what the visibility registry asks.
  bool drawLayers(StillFrameDrawRecord* record);
  bool drawLayer(StillFrameDrawRecord* record, int32_t index);
  int32_t layerCount() const { return int32_t(layers.size()); }
  bool layerBoundsIntersect(int32_t index, const Intersection& volume) const;
  // The per-frame visibility; true when in view.
  bool testVisibility();
  void playStartSound();

  bool isShown() const { return (flags & kShown) != 0; }
  bool pushed() const { return (flags & kPushed) != 0; }
  bool linkVisible() const { return (flags & kLinkVisible) != 0; }
  bool inView() const { return (flags & kInView) != 0; }
  bool finished() const { return (flags & kFinished) != 0; }
  // Null for an interface particle, and once the owner is gone.
  ParticleScene* scene() const;
  ParticleResource& resource() const { return *m_resource; }
  ParticleLayer* layer(int32_t index) {
    return index >= 0 && index < layerCount() ? layers[size_t(index)].get() : nullptr;
  }

  // State, in the order of the object.
  ParticlePlacement placement;
  char reservedName[kNameMax + 1] = {};
  std::vector<std::unique_ptr<ParticleLayer>> layers;
  // Set by the interface item that holds the particle; not read here.
  const char* itemText = nullptr;
  std::vector<Vector3> emissionPoints;
  float densityValue = 1.0f;
  // The entry in the owner scene's visibility registry; -1 when none.
  int32_t visibilityIndex = -1;
  uint32_t flags = 0;
  // (int)(1e8 - camera distance x 10000); 0 when not computed.
  int32_t distanceKey = 0;

 private:
  // The part both constructors share once the base fields are cleared.
  void initialize(const char* name);
  // Takes the particle out of its scene's visibility registry when it is
  // registered there.
  void leaveRegistry();
  // Enters the scene's visibility registry; false (index -1) when refused.
  bool enterRegistry();
  void updateLayerBounds();

  char m_instanceName[kNameMax + 1] = {};
  ParticleResource* m_resource;
  ParticleScene* m_scene = nullptr;
  ObjectHandle m_owner;
};
