// The sprite's part of a saved game: its payload written field by field and
// read back into a sprite made for loading.
#include <cstring>
#include <string>

#include "core/field_io.h"
#include "core/log.h"
#include "core/matrix_fields.h"
#include "core/text_fields.h"
#include "geometry/zelk_model_sprite.h"
#include "objects/handle_list_fields.h"
#include "objects/sprite.h"

namespace {

// The least an element state takes: flags, index and a disabled slot.
constexpr int32_t kMinStateBytes = 4 + 4 + 1;

}  // namespace

int32_t Sprite::save(DataStream& stream) {
  FieldWriter w(stream);
  w.text16(std::string(m_instanceName, strnlen(m_instanceName, kNameMax)));
  writeHandleList(w, hiddenObjects);
  writeHandleList(w, hiddenParticles);
  writeMatrix34(w, m_world);
  writeMatrix34(w, m_inverseWorld);
  w.u32(flags);
  w.u32(uint32_t(elements.size()));
  for (const auto& state : elements) {
    if (!w) break;
    w.u32(state->flags).i32(state->index);
    if (w) w.add(state->texture.write(stream));
  }
  return w.result();
}

int32_t Sprite::load(DataStream& stream) {
  // The instance list and the render context hold a pushed sprite; its
  // states cannot be replaced under them.
  if (pushed()) {
    logError("Can't load sprite [%s]: Unregister before loading", m_instanceName);
    return -1;
  }
  FieldReader r(stream);
  std::memset(m_instanceName, 0, sizeof m_instanceName);
  std::string name;
  // A longer stored name is cut to the field, its surplus skipped.
  readCutText(r, 2, name, kNameMax);
  if (r) std::memcpy(m_instanceName, name.data(), name.size());
  readHandleList(r, hiddenObjects);
  readHandleList(r, hiddenParticles);
  readMatrix34(r, m_world);
  readMatrix34(r, m_inverseWorld);
  r.u32(flags);
  flags &= ~kPushed;
  uint32_t count = 0;
  r.count(count, kMinStateBytes);
  if (!r) return r.result();

  ZelkModelSprite* sprite = data();
  const uint32_t available = sprite ? uint32_t(sprite->elementCount()) : 0;
  if (count > available) {
    logError("Can't load sprite [%s]: saved elements count %u, but sprite [%s] has %u",
             m_instanceName, count, resourceName(), available);
    return -1;
  }
  releaseElements();
  elements.reserve(count);
  for (uint32_t i = 0; i < count && r; ++i) {
    elements.push_back(makeState(int32_t(i)));
    SpriteElementState& state = *elements.back();
    r.u32(state.flags).i32(state.index);
    if (r) r.add(state.texture.read(stream));
    // The texture is registered again when the sprite is pushed.
    state.flags &= ~SpriteElementState::kRegistered;
  }
  return r.result();
}
