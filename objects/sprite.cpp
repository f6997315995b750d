// The sprite object: creation and placement, the element states, the
// visibility of the sprite and of its elements, and the hidden lists.
#include "objects/sprite.h"

#include <algorithm>
#include <cstring>

#include "core/game_time.h"
#include "core/log.h"
#include "core/text_helpers.h"
#include "geometry/zelk_model_sprite.h"
#include "objects/model_services.h"
#include "objects/object_error.h"
#include "objects/sprite_resource.h"
#include "platform/text.h"
#include "render/dx_texture_handler.h"

namespace {

// Elements that make up the screen's background start visible.
bool startsVisible(const std::string& name) {
  // Case counts: "bg-sky" passes, "BG-sky" and "bg" do not. The compare stops at the name's end,
  // so a name under three characters simply fails to match.
  return name == "background" || name.compare(0, 3, "bg-") == 0;
}

}  // namespace

Sprite::Sprite(ModelScene* scene, SpriteResource& resource, const char* instanceName)
    : GameObject(resource.name()), m_resource(&resource), m_scene(scene) {
  // A null name leaves the buffer zeroed, and initialize() then builds no element states.
  if (instanceName) copyToNameBuffer(m_instanceName, instanceName);
}

Sprite::~Sprite() {
  // The resource's destructor clears kPushed, so a sprite that outlives its resource does not pop
  // through a dead pointer here.
  if (pushed()) {
    logError("Sprite Destructor: Object [%s] is registered: Unregister before release",
             m_instanceName);
    pop(false);
  }
  releaseElements();
  hiddenObjects.clear();
  hiddenParticles.clear();
}

ZelkModelSprite* Sprite::data() { return m_resource->data(); }

SpriteElementState* Sprite::elementState(int32_t index) {
  if (index < 0 || index >= int32_t(elements.size())) return nullptr;
  return elements[size_t(index)].get();
}

ObjectHandle Sprite::ownerHandle() const {
  if (m_scene) return m_scene->handle();
  reportObjectError(const_cast<Sprite*>(this), "Memory broken in GameObject index access");
  return ObjectHandle();
}

bool Sprite::initialize(const Matrix34& placement) {
  Matrix34 normalized = placement;
  for (Vector3& axis : normalized.axes.row) {
    const float length = axis.length();
    // A degenerate axis has no direction to keep.
    if (length > 0.0f) axis.scaleVector3(1.0f / length);
  }
  setWorldTransform(normalized);
  // An unnamed sprite gets no states here; load() makes them from the saved data.
  if (m_instanceName[0]) {
    if (data()) {
      buildElements(-1);
    } else {
      logError("Can't create sprite [%s]: resource not found", resourceName());
    }
  }
  return true;
}

bool Sprite::setWorldTransform(const Matrix34& matrix) {
  m_world = matrix;
  // The inverse is stored beside the matrix, so a new placement must come through here to keep the
  // two matched; only load() sets them otherwise, reading both.
  m_inverseWorld.setInverse(matrix);
  return true;
}

std::unique_ptr<SpriteElementState> Sprite::makeState(int32_t index) {
  auto state = std::make_unique<SpriteElementState>();
  state->index = index;
  state->sprite = this;
  return state;
}

// A negative expectedCount skips the check. On a mismatch the old states stay, since they are
// released only after it.
bool Sprite::buildElements(int32_t expectedCount) {
  ZelkModelSprite* sprite = data();
  const int32_t count = sprite ? sprite->elementCount() : 0;
  if (expectedCount >= 0 && expectedCount != count) {
    return logError("Elements count in sprite [%s] is Invalid. Expected %i, but found %i",
                    m_instanceName, count, expectedCount);
  }
  releaseElements();
  elements.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    elements.push_back(makeState(i));
    // The bit is set directly, so nothing is logged and no texture is allocated here; push() does
    // that for the visible elements.
    if (startsVisible(sprite->element(i)->name)) {
      elements.back()->flags |= SpriteElementState::kVisible;
    }
  }
  return true;
}

// Textures are released before the states are destroyed. Pointers obtained from elementState()
// dangle afterwards.
void Sprite::releaseElements() {
  for (auto& state : elements) {
    state->texture.release(0);
    state->flags &= ~SpriteElementState::kRegistered;
  }
  elements.clear();
}

bool Sprite::release() {
  releaseElements();
  return true;
}

bool Sprite::animateStep(const TimeFrame&, uint32_t) {
  // kVisible stays set, so the next push registers the same elements again; only the mark goes.
  if (!isShown()) {
    for (auto& state : elements) state->flags &= ~SpriteElementState::kVisibleMark;
  }
  return true;
}

bool Sprite::setShown(bool show) {
  if (isShown() == show) return true;
  logInfo("%s sprite %s", show ? "Show" : "Hide", m_instanceName);
  if (show) {
    // kShown must be set first, because push() refuses a sprite that is not shown.
    flags |= kShown;
    push();
    // One step with no time passed brings the sprite's state up to date.
    TimeFrame frame;
    if (g_gameTime) frame.capture(*g_gameTime, 0.0);
    updateStep(frame, 0);
    animateStep(frame, 0);
  } else {
    flags &= ~kShown;
    // A refused push leaves kShown set without kPushed; the check spares such a sprite the error
    // that pop() would report.
    if (pushed()) pop(true);
  }
  return true;
}

int32_t Sprite::findElement(const char* name) {
  ZelkModelSprite* sprite = data();
  if (!sprite) return -1;
  // Zero-filled with one spare byte, so the text stays terminated even when a longer name is cut
  // to 127 characters.
  char lowered[kNameMax + 1] = {};
  for (size_t i = 0; name && i < kNameMax && name[i]; ++i) {
    lowered[i] = platform::toLowerAnsi(name[i]);
  }
  return sprite->findElement(lowered);
}

bool Sprite::setElementVisibleAt(int32_t index, bool visible) {
  SpriteElementState* state = elementState(index);
  // False means that nothing changed: either the index is out of range or the element is already
  // in the wanted state.
  if (!state || state->visible() == visible) return false;
  setElementVisible(*state, visible);
  return true;
}

void Sprite::setElementVisible(SpriteElementState& state, bool visible) {
  if (state.visible() == visible) return;
  const char* verb = visible ? "Show" : "Hide";
  ZelkModelSprite* sprite = data();
  const SpriteElementData* element = sprite ? sprite->element(state.index) : nullptr;
  if (element) {
    logSystem("%s sprite element [%s.%s] (%s)", verb, m_instanceName, element->name.c_str(),
              resourceName());
  } else {
    logSystem("%s sprite element [%s.%i] (%s)", verb, m_instanceName, state.index, resourceName());
  }
  if (visible) state.flags |= SpriteElementState::kVisible;
  else state.flags &= ~SpriteElementState::kVisible;
  // While the sprite is hidden only the bits change, and push() later registers whatever is
  // visible. In a shown sprite the texture has to follow at once.
  if (isShown()) {
    if (visible) {
      registerElement(state);
      // A movie texture starts playing when its element appears.
      if (DXTextureHandler* handler = state.texture.currentHandler()) handler->play();
    } else {
      unregisterElement(state, 1);
    }
  }
  if (visible) state.flags |= SpriteElementState::kVisibleMark;
  else state.flags &= ~SpriteElementState::kVisibleMark;
}

int32_t Sprite::anyElementVisible(const char* prefix) {
  ZelkModelSprite* sprite = data();
  if (!sprite) return 0;
  if (elements.empty()) return -1;
  // With "door-", a visible "door-a" gives 1, only hidden doors give 0 and no such name gives -1.
  // An empty prefix has length 0 and matches every name.
  const size_t prefixLength = prefix ? strnlen(prefix, kNameMax + 1) : 0;
  bool matched = false;
  for (int32_t i = 0; i < sprite->elementCount(); ++i) {
    const std::string& name = sprite->element(i)->name;
    if (prefix && name.compare(0, prefixLength, prefix, prefixLength) != 0) continue;
    matched = true;
    const SpriteElementState* state = elementState(i);
    if (state && state->visible()) return 1;
  }
  return matched ? 0 : -1;
}

bool Sprite::setListed(std::vector<ObjectHandle>& list, ObjectHandle handle, bool visible) {
  auto at = std::find(list.begin(), list.end(), handle);
  if (at != list.end()) {
    if (!visible) return false;  // already hidden
    *at = list.back();
    // The last handle has filled the gap, so order is not kept: taking a out of a, b, c leaves c,
    // b.
    list.pop_back();
    return true;
  }
  if (visible) return false;  // already visible
  list.push_back(handle);
  return true;
}
