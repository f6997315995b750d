// What the soft shadows ask of the objects they shadow: which lights touch
// a caster, whether it is visible, how it ranks, the light set that softens
// the blur, and the draw of a record's caster and receivers. The scene's
// shadows use its own models and lights (SceneShadowWorld); another world
// can stand in for it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/matrix34.h"
#include "core/vector3.h"
#include "objects/object_handle.h"

class ElementSceneService;
class Light;
class Model;
class Scene;
struct ShadowRecord;

class ShadowWorld {
 public:
  virtual ~ShadowWorld() = default;
  // The object's instance name, or "null" when the handle resolves to none.
  virtual std::string objectName(ObjectHandle object) = 0;
  // True, with the shown and active shadow lights linked to its shown
  // elements (each once), when the caster casts this step: it exists, is
  // displayed, shown and in the scene, and is not the main character in
  // camera mode Game without the forced player mode.
  virtual bool casterLights(ObjectHandle caster, std::vector<ObjectHandle>& lights) = 0;
  // In view, shown and in the scene this frame.
  virtual bool casterVisible(ObjectHandle caster) = 0;
  // The distance from the current camera and the squared diagonal of the
  // caster's bounds in its own space, for a visible caster (as
  // casterVisible); false when it is not visible, or without model or
  // camera.
  virtual bool casterRanking(ObjectHandle caster, float& distance, float& diagonal2) = 0;
  virtual ObjectHandle mainCharacter() = 0;
  // The "soft" value of the light set the caster names; false when that
  // set cannot be had.
  virtual bool lightSetSoftness(ObjectHandle caster, float& soft) = 0;
  // Computes the record's projection and draws its caster's elements into
  // the shadow target; false when the caster or the light does not resolve.
  virtual bool drawCaster(ShadowRecord& record) = 0;
  // Draws the record onto the receiver model's elements.
  virtual void drawReceiver(Model& model, const ShadowRecord& record) = 0;
};

class SceneShadowWorld : public ShadowWorld {
 public:
  explicit SceneShadowWorld(Scene* scene) : m_scene(scene) {}
  std::string objectName(ObjectHandle object) override;
  bool casterLights(ObjectHandle caster, std::vector<ObjectHandle>& lights) override;
  bool casterVisible(ObjectHandle caster) override;
  bool casterRanking(ObjectHandle caster, float& distance, float& diagonal2) override;
  ObjectHandle mainCharacter() override;
  bool lightSetSoftness(ObjectHandle caster, float& soft) override;
  bool drawCaster(ShadowRecord& record) override;
  void drawReceiver(Model& model, const ShadowRecord& record) override;

  static Model* modelOf(ObjectHandle handle);
  // The object behind the handle when it is a light.
  static Light* lightOf(ObjectHandle handle);

 private:
  Scene* m_scene;
};

// What the element passes ask of the current scene: whether there is one,
// its environment texture (none yet), and the shadow values of the light a
// soft-shadow record is anchored to (its light set's shadow section). The
// application connects it as the element passes' scene service.
ElementSceneService& sceneElementService();

// The bounds of the caster's shown elements in the space of a transform
// (world to that space); false when they cannot be had.
using ShadowBounds = std::function<bool(const Matrix34& toSpace, Vector3& min, Vector3& max)>;

// The record's direction, eye, depth range and projection for a caster
// anchored at `anchor` and lit along `towards` (from the light towards the
// caster; not normalised), using the caster's bounds seen from the light
// and, when those cannot be had, `fallbackSize`.
void computeShadowProjection(ShadowRecord& record, const Vector3& anchor, const Vector3& towards,
                             const ShadowBounds& bounds, const Vector3& fallbackSize,
                             float extraOffset);
