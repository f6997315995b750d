// `Sprite`: the game object of a screen of a scene - a named placement whose
// image elements (the sprite data's named textures) scripts show and hide,
// and the models and particles it hides while it is the current screen.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/matrix34.h"
#include "objects/game_object.h"
#include "render/resource_item.h"
#include "render/texture_slot.h"

class ModelScene;
class Sprite;
class SpriteResource;
class ZelkModelSprite;

// The state of one element of the sprite data, in the data's order.
struct SpriteElementState {
  static constexpr uint32_t kVisible = 0x1;
  static constexpr uint32_t kRegistered = 0x2;
  // Set and cleared with the visible bit; cleared for every element by the
  // animation step while the sprite is hidden.
  static constexpr uint32_t kVisibleMark = 0x4;

  bool visible() const { return (flags & kVisible) != 0; }
  bool registered() const { return (flags & kRegistered) != 0; }

  uint32_t flags = 0;
  int32_t index = 0;
  TextureSlot texture;
  Sprite* sprite = nullptr;
};

class Sprite : public GameObject, public ResourceReferrer {
 public:
  static constexpr size_t kNameMax = 127;
  // The flag word.
  static constexpr uint32_t kShown = 0x2;
  static constexpr uint32_t kPushed = 0x2000;

  // Made by its resource (`SpriteResource::createSprite`); a null name
  // leaves the sprite unnamed, as the saved-game loader makes it.
  Sprite(ModelScene* scene, SpriteResource& resource, const char* instanceName);
  // Pops a sprite still pushed (reported), then frees the element states.
  ~Sprite() override;

  // Placement with unit axes; then the element states when the sprite is
  // named. True in every case.
  bool initialize(const Matrix34& placement);
  bool setWorldTransform(const Matrix34& matrix);
  // A non-negative `expectedCount` must equal the data's element count.
  bool buildElements(int32_t expectedCount);
  void releaseElements();

  // GameObject.
  GameObjectType objectType() const override { return GameObjectType_SPRITE; }
  uint32_t creationParameter() const override { return 0; }
  const char* instanceName() const override { return m_instanceName; }
  ObjectHandle ownerHandle() const override;
  bool push() override;
  bool pop(bool mode) override;
  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;
  bool validate() override { return true; }
  bool isHidden() const override { return !isShown(); }
  bool isDisplayed() const override { return false; }
  bool updateStep(const TimeFrame&, uint32_t) override { return true; }
  bool animateStep(const TimeFrame& frame, uint32_t stagger) override;
  bool beginFrame(const TimeFrame&, uint32_t) override { return true; }
  bool prepareRender(const TimeFrame&, uint32_t) override { return true; }
  bool refreshLighting() override { return true; }
  bool release() override;

  // ResourceReferrer.
  const char* referrerName() const override { return m_instanceName; }

  // Visibility of the sprite and of its elements.
  bool setShown(bool show);
  bool isShown() const { return (flags & kShown) != 0; }
  bool pushed() const { return (flags & kPushed) != 0; }
  // The element index of the lower-cased name, or -1.
  int32_t findElement(const char* name);
  bool setElementVisibleAt(int32_t index, bool visible);
  void setElementVisible(SpriteElementState& state, bool visible);
  // 1 when an element whose name begins with `prefix` is visible, 0 when
  // such elements exist but are hidden, -1 when none exists (or the sprite
  // has no element states); 0 without sprite data. A null prefix matches
  // every element.
  int32_t anyElementVisible(const char* prefix);
  const char* dataName() const { return resourceName(); }

  // A hidden list: `visible` takes the handle out, otherwise it is added.
  // True when the list changed.
  static bool setListed(std::vector<ObjectHandle>& list, ObjectHandle handle, bool visible);

  // The sprite data when available, else null.
  ZelkModelSprite* data();
  SpriteResource& resource() { return *m_resource; }
  ModelScene* scene() { return m_scene; }
  const Matrix34& worldTransform() const { return m_world; }
  const Matrix34& inverseWorldTransform() const { return m_inverseWorld; }
  int32_t elementStateCount() const { return int32_t(elements.size()); }
  SpriteElementState* elementState(int32_t index);

  std::vector<ObjectHandle> hiddenObjects;
  std::vector<ObjectHandle> hiddenParticles;
  uint32_t flags = 0;
  std::vector<std::unique_ptr<SpriteElementState>> elements;

 private:
  bool registerElement(SpriteElementState& state);
  bool unregisterElement(SpriteElementState& state, int32_t mode);
  // A fresh state for element `index`, hidden and without a texture.
  std::unique_ptr<SpriteElementState> makeState(int32_t index);

  char m_instanceName[kNameMax + 1] = {};
  Matrix34 m_world{1.0f};
  Matrix34 m_inverseWorld{1.0f};
  SpriteResource* m_resource;
  ModelScene* m_scene;
};
