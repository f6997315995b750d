// Pushing a shown sprite into its resource's lists and popping it, with the
// textures of its visible elements.
#include "core/log.h"
#include "geometry/zelk_model_sprite.h"
#include "objects/sprite.h"
#include "objects/sprite_resource.h"
#include "render/dx_texture_handler.h"

namespace {

// Allocation flags of an element's texture.
constexpr uint32_t kElementTextureFlags = 0x300;

}  // namespace

bool Sprite::registerElement(SpriteElementState& state) {
  ZelkModelSprite* sprite = data();
  const SpriteElementData* element = sprite ? sprite->element(state.index) : nullptr;
  if (!element) return logError("Sprite push: Can't get sprite source data");
  if (state.registered()) {
    return logError("Can't twice register sprite [%s] element [%s]", m_instanceName,
                    element->name.c_str());
  }
  // The old texture goes before the slot takes the element's texture name, and the registered bit
  // waits until the allocation succeeds, so a failed element stays unregistered.
  state.texture.release(1);
  state.texture.set(0, element->texture.c_str(), 0, 0, 1);
  if (!state.texture.allocateForQuality(kElementTextureFlags, false)) {
    return logError("Fail push sprite [%s.%s]", m_instanceName, element->name.c_str());
  }
  state.flags |= SpriteElementState::kRegistered;
  return true;
}

bool Sprite::unregisterElement(SpriteElementState& state, int32_t mode) {
  bool result = true;
  // An unregistered state is reported, yet its slot is still released and its bit cleared; only
  // the result turns false.
  if (!state.registered()) {
    result = logError("Can't pop sprite [%s] element [%i]: register first", m_instanceName,
                      state.index);
  }
  state.texture.release(mode);
  state.flags &= ~SpriteElementState::kRegistered;
  return result;
}

bool Sprite::push() {
  if (pushed()) return logError("Can't push object [%s] twice", m_instanceName);
  if (!isShown()) return logError("Can't push invisible sprite: push only at visible phase");
  // A sprite the lists refused holds no textures: nothing would pop them.
  if (!m_resource->pushInstance(*this)) return false;
  bool result = true;
  for (auto& state : elements) {
    // Hidden elements are passed over without error. One that fails neither stops the rest nor
    // undoes the push: the result is false, but the sprite stays pushed and still needs a pop.
    if (!state->visible() || registerElement(*state)) continue;
    logError(" Can't push  %i element from sprite [%s]", state->index, m_instanceName);
    result = false;
  }
  return result;
}

bool Sprite::pop(bool mode) {
  if (!pushed()) return logError("Can't pop sprite [%s]: push first", m_instanceName);
  bool result = m_resource->popInstance(*this);
  for (auto& state : elements) {
    // Hidden elements need no work, since setElementVisible() unregisters an element as it hides
    // it in a shown sprite. A visible element whose registration failed in push() is reported here
    // and makes the result false.
    if (!state->visible() || unregisterElement(*state, mode ? 1 : 0)) continue;
    logError(" Can't pop %i element from sprite [%s]", state->index, m_instanceName);
    result = false;
  }
  return result;
}
